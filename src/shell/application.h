#pragma once

#include <functional>
#include <optional>
#include <QApplication>

class SingleInstance;

namespace tz::shell {

// The program's application object. A failure that escapes a window's event handler (the program's
// own error, any standard exception, or anything else thrown) stops that handler only: it is reported
// in Spanish over the window it came from, and every window stays open and usable with what it holds,
// the main window too. Without this it would unwind through the event loops of every modal window
// open, closing them with their unsaved work, or end the program.
class ProgramApplication : public QApplication {
public:
    ProgramApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // What ends the run when the desktop's session ends it (its session manager's quit, which would
    // otherwise close every window as the close button does, each asking about unsaved work) while a
    // window is open over the main window.
    void setSessionEndHandler(std::function<void()> handler) { m_sessionEnds = std::move(handler); }

protected:
    bool event(QEvent* event) override;

private:
    std::function<void()> m_sessionEnds;
};

// Runs the program: the command-line answers (--help, --version), application object,
// prepareApplication(), runProgram().
int run(int argc, char** argv);

// What the program sets on its application object: the locale fix, Qt's texts in Spanish, the
// program's name and icon.
void prepareApplication();

// The run once the application object exists: the guard against a second copy, the main window and
// the event loop, until the user closes the main window or the session ends the program (SIGTERM,
// SIGHUP, SIGINT, or the desktop's session manager), which keeps every window's typed work as unsent,
// asks nothing, and closes it the same way. Gives the exit status.
int runProgram();

// Takes the guard against a second running copy. Gives the status to exit with when this copy must
// not run: 0 when another copy runs (it was asked to come forward), 1 when the guard cannot be
// created, after telling the user why. Needs the application object.
std::optional<int> takeGuard(SingleInstance& guard);

// QApplication hands the user's locale to the C library too; under a Spanish locale printf-based
// libraries (the spreadsheet writer among them) would then write "8,5", which spreadsheet programs
// read as 8. Numbers keep the C locale; everything else stays the user's. Call right after the
// application object exists.
void useProgramLocale();

} // namespace tz::shell
