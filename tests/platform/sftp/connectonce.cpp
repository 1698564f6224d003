// Opens one connection through Session, as the program does, and says how it ended; for the tests
// that need it to run where the system looks names up elsewhere (a mount namespace of its own).
//
//   test_sftp_connect_once HOST PORT LONGEST_WAIT_SECONDS CANCEL_AFTER_MS
//
// A CANCEL_AFTER_MS of -1 never cancels. Prints "<milliseconds> <kind> <message>": the kind is the
// number of the ErrorKind, or "connected".
#include "platform/sftp/session.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <QElapsedTimer>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: test_sftp_connect_once HOST PORT LONGEST_WAIT_SECONDS CANCEL_AFTER_MS\n", stderr);
        return 2;
    }
    tz::sftp::ConnectionParameters parameters;
    parameters.host = QString::fromLocal8Bit(argv[1]);
    parameters.port = std::atoi(argv[2]);
    parameters.timeoutSeconds = std::atoi(argv[3]);
    parameters.user = QStringLiteral("nadie");
    parameters.knownHostsFile = QStringLiteral("/dev/null");
    const int cancelAfterMs = std::atoi(argv[4]);

    std::atomic<bool> cancel = false;
    tz::sftp::Session session(parameters);
    session.setCancelFlag(&cancel);
    // Timed from before the cancel's own clock starts: the time printed is never less than the
    // moment of the cancel, however the two threads are scheduled.
    QElapsedTimer waited;
    waited.start();
    if (cancelAfterMs >= 0)
        std::thread([&cancel, cancelAfterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
            cancel = true;
        }).detach();
    try {
        session.connect();
        std::printf("%lld connected\n", static_cast<long long>(waited.elapsed()));
    } catch (const tz::sftp::SftpError& error) {
        std::printf("%lld %d %s\n", static_cast<long long>(waited.elapsed()), static_cast<int>(error.kind()),
                    error.message().toUtf8().constData());
    }
    // A lookup left behind, still waiting for the name server, must not hold or upset the exit.
    return 0;
}
