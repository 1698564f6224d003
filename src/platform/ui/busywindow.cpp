#include "busywindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

namespace tz::ui {

namespace {

// The user's input that could start something in a window.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The window of the widget that `target` is or belongs to (a shortcut belongs to its widget).
QWidget* windowOf(QObject* target) {
    for (QObject* object = target; object; object = object->parent()) {
        if (object->isWidgetType())
            return static_cast<QWidget*>(object)->window();
    }
    return nullptr;
}

// The windows held busy, and the one filter of the application's events that blocks their input.
class Blocker : public QObject {
public:
    static Blocker& instance() {
        static Blocker* blocker = new Blocker;
        return *blocker;
    }

    quint64 hold(QWidget* window, std::function<void()> cancel) {
        const quint64 id = ++m_lastId;
        auto found = m_windows.find(window);
        if (found == m_windows.end()) {
            Held held;
            held.hadCursor = window->testAttribute(Qt::WA_SetCursor);
            held.cursor = window->cursor();
            held.destroyed = connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
            found = m_windows.insert(window, held);
            window->setCursor(Qt::BusyCursor);
            if (m_windows.size() == 1)
                qApp->installEventFilter(this);
        }
        found->holds.append({id, std::move(cancel)});
        return id;
    }

    void release(QWidget* window, quint64 id) {
        const auto found = m_windows.find(window);
        if (found == m_windows.end())
            return;
        found->holds.removeIf([id](const Hold& hold) { return hold.id == id; });
        if (!found->holds.isEmpty())
            return;
        if (found->hadCursor)
            window->setCursor(found->cursor);
        else
            window->unsetCursor();
        forget(window);
    }

    bool isBusy(const QWidget* widget) const { return widget && m_windows.contains(widget->window()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool closing = type == QEvent::Close && event->spontaneous();
        if (!closing && !isInput(type))
            return false;
        QWidget* window = windowOf(watched);
        const auto found = m_windows.constFind(window);
        if (found == m_windows.cend())
            return false;
        if (closing && watched != window)
            return false;
        const bool escape =
            type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (type == QEvent::MouseButtonRelease) {
            // Whatever was pressed before the window turned busy does not stay drawn pressed.
            if (auto* button = qobject_cast<QAbstractButton*>(watched); button && button->isDown())
                button->setDown(false);
        }
        // Taken here: the event goes to no parent control either. A shortcut's key is told to go to the
        // focused control as a plain key press, which is set aside in its turn. A close is refused.
        event->setAccepted(!closing);
        if (closing || escape) {
            // The innermost hold that can cancel does; it may end the hold, so it is copied first.
            for (auto hold = found->holds.crbegin(); hold != found->holds.crend(); ++hold) {
                if (hold->cancel) {
                    const std::function<void()> cancel = hold->cancel;
                    cancel();
                    break;
                }
            }
        }
        return true;
    }

private:
    struct Hold {
        quint64 id;
        std::function<void()> cancel;
    };
    struct Held {
        QList<Hold> holds;
        bool hadCursor = false;
        QCursor cursor;
        QMetaObject::Connection destroyed;
    };

    void forget(QWidget* window) {
        const auto found = m_windows.find(window);
        if (found == m_windows.end())
            return;
        disconnect(found->destroyed);
        m_windows.erase(found);
        if (m_windows.isEmpty())
            qApp->removeEventFilter(this);
    }

    QHash<const QWidget*, Held> m_windows;
    quint64 m_lastId = 0;
};

} // namespace

BusyWindow::BusyWindow(QWidget* widget, std::function<void()> cancel)
    : m_window(widget ? widget->window() : nullptr), m_id(0) {
    if (m_window)
        m_id = Blocker::instance().hold(m_window, std::move(cancel));
}

BusyWindow::~BusyWindow() {
    if (m_window)
        Blocker::instance().release(m_window, m_id);
}

bool BusyWindow::isBusy(const QWidget* widget) {
    return Blocker::instance().isBusy(widget);
}

std::shared_ptr<void> showBusy(QWidget* panel) {
    auto busy = std::make_shared<BusyWindow>(panel);
    panel->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return std::shared_ptr<void>(nullptr, [shown = QPointer<QWidget>(panel), busy](void*) {
        if (shown)
            shown->hide();
    });
}

} // namespace tz::ui
