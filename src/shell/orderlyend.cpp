#include "orderlyend.h"

#include "platform/ui/sessionend.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>
#include <QWidget>

namespace tz::shell {

OrderlyEnd::OrderlyEnd(QObject* parent) : QObject(parent) {
    m_closer.setInterval(100);
    connect(&m_closer, &QTimer::timeout, this, &OrderlyEnd::closeTopWindow);
}

void OrderlyEnd::request() {
    if (m_requested)
        return;
    m_requested = true;
    m_since.start();
    // What the windows hold is kept before any of them closes or anything could be asked.
    tz::ui::SessionEnd::begin();
    // The dispatcher is about to wait for events only from an event loop, never from a handler that
    // lets pending events through while it works: at the main loop's level that is the moment when
    // nothing of the program is running.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &OrderlyEnd::endIfAtRest);
    m_closer.start();
    closeTopWindow();
}

void OrderlyEnd::closeTopWindow() {
    if (m_since.elapsed() > kLongestMs) {
        // Something would not end: the work is kept already, so every event loop ends now.
        m_closer.stop();
        QCoreApplication::exit(0);
        return;
    }
    QWidget* top = QApplication::activePopupWidget();
    if (!top)
        top = QApplication::activeModalWidget();
    if (!top)
        return;
    if (top == m_closing) {
        // A window busy with a transfer took the close as its cancel and closes once it has stopped;
        // one that stands longer is hidden.
        if (m_closingSince.elapsed() > kStandMs)
            top->hide();
        return;
    }
    m_closing = top;
    m_closingSince.start();
    top->close();
}

void OrderlyEnd::endIfAtRest() {
    if (QThread::currentThread()->loopLevel() != 1 || QApplication::activePopupWidget() ||
        QApplication::activeModalWidget())
        return;
    m_closer.stop();
    QCoreApplication::exit(0);
}

} // namespace tz::shell
