/*
 * Keeps a process-wide registry of keepers under increasing ids, which run when the session end
 * begins or when asked. Registering returns a handle whose deleter removes the entry, so a keeper
 * runs only while its handle lives. begin latches a flag that underway reports for the rest of the
 * run.
 */
#include "sessionend.h"

#include "platform/sys/error.h"

#include <cstdio>
#include <exception>
#include <map>
#include <QAbstractItemView>
#include <QMetaObject>
#include <QWidget>

namespace tz::ui {

namespace {

struct State {
    bool underway = false;
    quint64 lastId = 0;
    std::map<quint64, SessionEnd::Keeper> keepers;
};

State& state() {
    static State instance;
    return instance;
}

void tell(const QString& what) {
    std::fprintf(stderr, "%s\n", what.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

std::shared_ptr<void> SessionEnd::onEnd(Keeper keeper) {
    const quint64 id = ++state().lastId;
    state().keepers.emplace(id, std::move(keeper));
    // The shared_ptr holds no object: only its deleter matters, and it erases the id once the last
    // copy of the handle is gone.
    return std::shared_ptr<void>(nullptr, [id](void*) { state().keepers.erase(id); });
}

bool SessionEnd::underway() {
    return state().underway;
}

void SessionEnd::begin() {
    if (state().underway)
        return;
    // The flag is set before the keepers run, so a window that a keeper closes already sees the
    // session ending.
    state().underway = true;
    keepNow();
}

void SessionEnd::keepNow() {
    // A keeper may close a window whose handle goes: walk a copy.
    const std::map<quint64, Keeper> keepers = state().keepers;
    for (const auto& [id, keeper] : keepers) {
        // A keeper run earlier in this loop may have dropped another keeper's handle; that keeper
        // is skipped.
        if (!state().keepers.contains(id))
            continue;
        try {
            keeper();
        } catch (const tz::Error& error) {
            tell(QStringLiteral("Al cerrar la sesión: %1").arg(error.message()));
        } catch (const std::exception& error) {
            tell(QStringLiteral("Al cerrar la sesión: %1").arg(QString::fromLocal8Bit(error.what())));
        } catch (...) {
            tell(QStringLiteral("Al cerrar la sesión: error desconocido"));
        }
    }
}

void SessionEnd::commitOpenEditors(QWidget* window) {
    if (!window)
        return;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        // A view's editors are children of its viewport; the view leaves any other widget alone.
        for (QWidget* editor : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    }
}

} // namespace tz::ui
