#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace tz::shell {

// Ends the run when the session asks for it (a logout, a shutdown: tz::sys::StopSignals) the way the
// user's own closing would: the windows open over the main window close, the top one first (one
// that will not close is hidden, which ends it all the same), and once control is back in the
// program's main event loop with nothing left over the main window, that loop ends. The caller then
// closes the main window, whose closing removes what the run left on disk. Work is never cut off
// halfway: a transfer or a save that is running finishes first, since its window ends only when it
// returns.
class OrderlyEnd : public QObject {
public:
    explicit OrderlyEnd(QObject* parent = nullptr);

    void request();
    bool requested() const { return m_requested; }

private:
    void closeTopWindow();
    void endIfAtRest();

    bool m_requested = false;
    QTimer m_closer;
    QPointer<QWidget> m_closing;
};

} // namespace tz::shell
