#include "screenfit.h"

#include <algorithm>
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace tz::ui {

namespace {

// What the window manager adds around the window. Known once the window has been shown; before
// that, room for a title bar (none on the offscreen platform, which draws no frames).
QMargins frameOf(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    if (QGuiApplication::platformName() == u"offscreen")
        return {};
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {4, title + 8, 4, 4};
}

bool isFittedKind(const QWidget* widget) {
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false; // menus, tool tips, splash screens...
    }
}

} // namespace

ScreenFit::ScreenFit(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

ScreenFit::~ScreenFit() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void ScreenFit::fit(QWidget* window) {
    if (!isFittedKind(window) || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QMargins frame = frameOf(window);
    const QRect area = screen->availableGeometry().marginsRemoved(frame);
    QRect geometry = window->geometry();
    const QSize size = geometry.size().boundedTo(area.size()).expandedTo(window->minimumSize());
    if (size != geometry.size()) {
        // Shrunk about its centre, where Qt placed it (over its parent, or on the screen).
        const QPoint centre = geometry.center();
        geometry.setSize(size);
        geometry.moveCenter(centre);
        window->resize(size);
    }
    // The top left corner on the screen first: a window that cannot fit keeps its title bar.
    const int x = std::max(area.left(), std::min(geometry.left(), area.right() + 1 - geometry.width()));
    const int y = std::max(area.top(), std::min(geometry.top(), area.bottom() + 1 - geometry.height()));
    if (QPoint(x, y) != window->geometry().topLeft())
        window->move(window->pos() + QPoint(x, y) - window->geometry().topLeft());
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType())
        fit(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

} // namespace tz::ui
