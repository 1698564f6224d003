/*
 * Watches every top-level window and dialog the application shows and fails the running test for
 * each way it does not fit a laptop screen. The constructor installs an application-wide event
 * filter. On each Show event the filter defers a call to check() to the next event loop turn.
 * check() records the window's class name in m_seen and reports every message that problems()
 * returns. problems() checks three things: whether the window stays inside the screen's available
 * area, whether any visible button is cut off by an ancestor, and whether any toolbar command is
 * folded out of sight.
 */
#include "support/windowfit.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

namespace tz::test {

namespace {

// A 300x200 rectangle at (10, 20) reads "300x200 en (10, 20)".
QString describe(const QRect& r) {
    return QStringLiteral("%1x%2 en (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The class name, followed by a space and the object name when there is one, for example
// "QPushButton ok".
QString nameOf(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) +
           (widget->objectName().isEmpty() ? QString() : u' ' + widget->objectName());
}

// A scroll area's viewport clips its content on purpose, since that content can be scrolled into
// view.
bool isScrolledArea(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// Only plain windows and dialogs are checked; popups, tooltips and child widgets are not.
bool isCheckedKind(const QWidget* widget) {
    return widget->isWindow() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog);
}

} // namespace

WindowFitWatcher::WindowFitWatcher() {
    qApp->installEventFilter(this);
}

WindowFitWatcher::~WindowFitWatcher() {
    qApp->removeEventFilter(this);
}

QStringList WindowFitWatcher::problems(const QWidget* window) {
    QStringList found;
    const QScreen* screen = window->screen();
    if (!screen)
        return {QStringLiteral("%1 no tiene pantalla").arg(nameOf(window))};
    const QRect area = screen->availableGeometry();
    // A maximised window's frame lies beyond the screen's edges wherever the window manager draws
    // none; what it shows must fit.
    const QRect shown = window->isMaximized() ? window->geometry() : window->frameGeometry();
    if (!area.contains(shown))
        found << QStringLiteral("%1 (%2, como mínimo %3x%4) se sale de la pantalla (%5)")
                     .arg(nameOf(window), describe(shown))
                     .arg(window->minimumSizeHint().width())
                     .arg(window->minimumSizeHint().height())
                     .arg(describe(area));
    // findChildren also returns widgets inside nested windows, which is why each button's window()
    // is compared.
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // The corner button of a table belongs to the table's frame, not to what the user presses.
        if (button->window() != window || !button->isVisibleTo(window) ||
            qobject_cast<const QAbstractItemView*>(button->parentWidget()))
            continue;
        // The button's rectangle is moved into each ancestor's coordinates in turn. For example,
        // an 80x30 button at x 250 in a 300-wide frame ends at 330, so it is reported as cut.
        QRect place = button->rect();
        const QWidget* inside = button;
        while (inside != window) {
            place.translate(inside->pos());
            inside = inside->parentWidget();
            if (isScrolledArea(inside))
                break;
            if (!inside->rect().contains(place)) {
                found << QStringLiteral("el botón «%1» (%2) de %3 queda cortado por %4 (%5)")
                             .arg(button->text(), nameOf(button), nameOf(window), nameOf(inside),
                                  describe(inside->rect()));
                // Each button is reported once, at the first ancestor that clips it.
                break;
            }
        }
    }
    // A toolbar shows every command it holds: none folded away behind its "»".
    for (const QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (bar->window() != window || !bar->isVisibleTo(window))
            continue;
        for (QAction* action : bar->actions()) {
            const QWidget* shown = bar->widgetForAction(action);
            if (!shown || action->isSeparator() || !action->isVisible())
                continue;
            // An action whose widget is hidden, or lies outside the bar, has been moved into the
            // extension menu.
            if (!shown->isVisibleTo(bar) || !bar->rect().contains(shown->geometry()))
                found << QStringLiteral("«%1» (%2) de %3 queda escondido tras el «»» de %4 (%5)")
                             .arg(action->text().isEmpty() ? shown->accessibleName() : action->text(),
                                  nameOf(shown), nameOf(window), nameOf(bar), describe(bar->rect()));
        }
    }
    return found;
}

bool WindowFitWatcher::eventFilter(QObject* watched, QEvent* event) {
    // The QPointer guards against the window being deleted before the deferred call runs.
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        isCheckedKind(static_cast<QWidget*>(watched))) {
        // Once the window has been laid out and placed.
        QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
            if (window && window->isVisible())
                check(window);
        });
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

void WindowFitWatcher::check(QWidget* window) {
    const QString name = QString::fromLatin1(window->metaObject()->className());
    if (!m_seen.contains(name))
        m_seen << name;
    // ADD_FAILURE is non-fatal, so the test keeps running and every problem is reported.
    for (const QString& problem : problems(window))
        ADD_FAILURE() << problem.toStdString();
}

} // namespace tz::test
