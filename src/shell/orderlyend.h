#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace tz::shell {

// Ends the run when the session asks for it (a logout, a shutdown: tz::sys::StopSignals, the desktop's
// session manager), when nobody is there to answer. First every window keeps what its teacher typed
// and has not saved as unsent work on this computer (tz::ui::SessionEnd); from then on nothing is
// asked. Then the windows open over the main window close, the top one first: a window that is busy
// with a transfer takes the close as its cancel, and one that still stands after a few seconds is
// hidden, which ends it all the same. Once control is back in the program's main event loop with
// nothing left over the main window, that loop ends; the caller then closes the main window, whose
// closing removes what the run left on disk. Whatever still runs, the loop ends within kLongestMs.
class OrderlyEnd : public QObject {
public:
    explicit OrderlyEnd(QObject* parent = nullptr);

    // How long a window may stand against its closing before it is hidden, and the run may take to
    // end at all.
    static constexpr int kStandMs = 3000;
    static constexpr int kLongestMs = 10000;

    void request();
    bool requested() const { return m_requested; }

private:
    void closeTopWindow();
    void endIfAtRest();

    bool m_requested = false;
    QTimer m_closer;
    QElapsedTimer m_since;
    QPointer<QWidget> m_closing;
    QElapsedTimer m_closingSince;
};

} // namespace tz::shell
