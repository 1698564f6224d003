#pragma once

#include <QList>
#include <QString>

namespace tz::test {

// A port on which nothing listens, and which nothing can take while the test program runs: it
// stays bound, never listening, until the program ends.
int closedPort();

// A port on 127.0.0.1 where a connection never gets an answer, while the object lives.
class SilentPort {
public:
    enum class Kind {
        // The connection is accepted (by the system) and then nothing is ever said: a hung server.
        Accepts,
        // The connection is never accepted: its first packet is dropped, as a firewall that drops the
        // port does (the queue of connections waiting to be accepted is kept full).
        Drops,
    };
    explicit SilentPort(Kind kind);
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    QList<int> m_fillers; // the connections that fill the queue
};

// The loopback SFTP server that scripts/sftp-server runs for a test binary (tests/support/
// SftpFixture.cmake starts it before the binary's tests and stops it after them). It reads what the
// script left in the server's folder, and offers the few things tests do to the server behind the
// client's back, which needs root: the tests that use it run as root (tests/support/run-as-root).
class SftpServer {
public:
    // Reads the server's folder; throws std::runtime_error, naming the command that starts the
    // server, when it is not running.
    static SftpServer open(const QString& dir);

    QString dir;
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString user;
    QString password;
    QString tree;           // the served folder: what clients see as "."
    QString knownHostsLine; // "[127.0.0.1]:PORT ssh-ed25519 AAAA..."

    // The local path of a path that clients write relative to ".".
    QString treePath(const QString& relative) const;
    // Hands files the test made (as root) in the tree to the account, so that clients can change them.
    void giveToAccount(const QString& path) const;
    // "SHA256:..." of the server's host key, as ssh-keygen shows it.
    QString hostKeyFingerprint() const;
    // How many logins the server has accepted since it started, as its log tells.
    int acceptedLogins() const;
    // Kills every process that serves an open connection and returns once they have ended (their
    // side of each connection is closed); the server goes on accepting new ones.
    void killConnections() const;
    // Stops (SIGSTOP) every process that serves an open connection: the connection stays open
    // and silent, as with a server that hangs. thawConnections() or killConnections() end that.
    void freezeConnections() const;
    // Lets the stopped processes go on (SIGCONT).
    void thawConnections() const;
};

} // namespace tz::test

#ifdef TZ_SFTP_SERVER_DIR
#include <QtGlobal>

namespace tz::test {

// The server of this test binary (TIZANOVA_TEST_SFTP_DIR names another server's folder).
inline const SftpServer& sftpServer() {
    static const SftpServer server =
        SftpServer::open(qEnvironmentVariable("TIZANOVA_TEST_SFTP_DIR", QStringLiteral(TZ_SFTP_SERVER_DIR)));
    return server;
}

} // namespace tz::test
#endif
