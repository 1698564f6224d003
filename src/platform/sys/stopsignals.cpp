#include "stopsignals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace tz::sys {

namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};

// The handler may only do what is safe in a signal handler: it writes the signal's number into a
// socket whose other end the event loop watches.
int s_pipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> s_previous{};
bool s_taken = false;

extern "C" void onStopSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

void closePipe() {
    for (int& end : s_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (s_taken || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return;
    // A burst of signals must never block the handler: what does not fit is one more of the same.
    for (int end : s_pipe)
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &s_previous[i]);
    s_taken = true;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPending);
}

StopSignals::~StopSignals() {
    if (!m_notifier)
        return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &s_previous[i], nullptr);
    delete m_notifier;
    closePipe();
    s_taken = false;
}

void StopSignals::readPending() {
    unsigned char byte = 0;
    while (::read(s_pipe[0], &byte, 1) == 1)
        Q_EMIT received(int(byte));
}

} // namespace tz::sys
