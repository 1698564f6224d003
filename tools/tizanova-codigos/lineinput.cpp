/*
 * Reads one line at a time from standard input. A prompt goes to stderr only when stdin is a
 * terminal, so piped input is read silently. readSecret turns terminal echo off for exactly one
 * read, through the EchoOff guard. The saved terminal settings and the echo-off flag are globals
 * shared with the signal handler. This lets either the guard's destructor or an interrupting
 * signal put the terminal back.
 */
#include "lineinput.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace {

// These are the terminal settings from before echo was turned off. They are restored exactly as
// they were.
termios g_saved;
// sig_atomic_t, being volatile, is the type a signal handler may safely read and write, and
// onSignal relies on that.
volatile std::sig_atomic_t g_echoOff = 0;

void restoreEcho() {
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_echoOff = 0;
    }
}

// Ctrl+C while the echo is off must not leave the terminal blind.
void onSignal(int signal) {
    restoreEcho();
    // Restoring the default action and raising the signal again lets the process end as that
    // signal normally would.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off for one read.
class EchoOff {
public:
    EchoOff() {
        // This fails when stdin is not a terminal. Nothing is then changed, the flag stays 0, and
        // the destructor does nothing.
        if (tcgetattr(STDIN_FILENO, &g_saved) != 0)
            return;
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // The handlers are in place before echo is turned off, so a signal at any moment after
        // that can restore the terminal.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGHUP, onSignal);
        if (tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet) == 0)
            g_echoOff = 1;
    }
    ~EchoOff() {
        // The flag is read before restoreEcho clears it. The newline is printed only if echo
        // really was off.
        const bool wasOff = g_echoOff;
        restoreEcho();
        // The user's Enter was not echoed either.
        if (wasOff)
            std::fputs("\n", stderr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

std::optional<QString> readLine() {
    char* buffer = nullptr;
    size_t capacity = 0;
    // getline allocates and grows the buffer itself, so it must be freed on both the failure path
    // and the success path. A negative length means end of file or an error.
    const ssize_t length = getline(&buffer, &capacity, stdin);
    if (length < 0) {
        std::free(buffer);
        return std::nullopt;
    }
    QByteArray line(buffer, length);
    std::free(buffer);
    // The trailing "\n" is removed first, then a "\r", so Windows-style "abc\r\n" also gives
    // "abc".
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

// Whether stdin is a terminal is decided once, when the object is built.
LineInput::LineInput() : m_interactive(isatty(STDIN_FILENO) == 1) {}

std::optional<QString> LineInput::read(const QString& prompt) {
    if (m_interactive) {
        std::fputs(prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
    return readLine();
}

std::optional<QString> LineInput::readSecret(const QString& prompt) {
    // When stdin is not a terminal there is no prompt and no terminal change, so secrets can be
    // piped in.
    if (!m_interactive)
        return readLine();
    // Off before the prompt: whatever the user types after seeing it stays hidden.
    const EchoOff quiet;
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    return readLine();
}
