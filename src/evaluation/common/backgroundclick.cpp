/*
 * Implements onBackgroundClick with an event filter object parented to the window, so it lives as
 * long as the window. The filter sees only the window's own mouse press and release events. It
 * runs the action when both the press and the release land on free background.
 */
#include "backgroundclick.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace tz::evaluation {

namespace {

class BackgroundClick : public QObject {
public:
    BackgroundClick(QWidget* window, std::function<void()> action)
        : QObject(window), m_window(window), m_action(std::move(action)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window ||
            (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A click that a control ignored reaches the window too: only the window's own background
        // counts.
        const bool onBackground =
            mouse->button() == Qt::LeftButton && !m_window->childAt(mouse->position().toPoint());
        // Each press resets m_pressed. A press on a control followed by a release on the
        // background therefore never runs the action.
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = onBackground;
        } else if (m_pressed) {
            m_pressed = false;
            if (onBackground)
                m_action();
        }
        // Returning false always lets the event go on to the window unchanged.
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_action;
    bool m_pressed = false;
};

} // namespace

void onBackgroundClick(QWidget* window, std::function<void()> action) {
    new BackgroundClick(window, std::move(action));
}

} // namespace tz::evaluation
