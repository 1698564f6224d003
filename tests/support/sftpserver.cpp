#include "sftpserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tz::test {

namespace {

QString readLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The parent of process `pid`, from /proc (0 when it is gone).
pid_t parentOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The command name is in parentheses and may hold spaces: the fields follow the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toInt()) : 0;
}

QList<pid_t> descendantsOf(pid_t root) {
    QList<pid_t> all;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<QPair<pid_t, pid_t>> parents;
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (isNumber)
            parents.append({pid, parentOf(pid)});
    }
    QList<pid_t> frontier{root};
    while (!frontier.isEmpty()) {
        const pid_t parent = frontier.takeFirst();
        for (const auto& [pid, ppid] : parents) {
            if (ppid == parent) {
                all.append(pid);
                frontier.append(pid);
            }
        }
    }
    return all;
}

} // namespace

SftpServer SftpServer::open(const QString& dir) {
    SftpServer server;
    server.dir = dir;
    server.port = readLine(dir + QStringLiteral("/port")).toInt();
    const pid_t pid = pid_t(readLine(dir + QStringLiteral("/sshd.pid")).toInt());
    if (server.port <= 0 || pid <= 0 || ::kill(pid, 0) != 0)
        throw std::runtime_error(
            QStringLiteral("The test SFTP server is not running: run the tests through ctest, "
                           "or start it with: %1/scripts/sftp-server start %2")
                .arg(QStringLiteral(TZ_SOURCE_DIR), dir)
                .toStdString());
    server.user = readLine(dir + QStringLiteral("/user"));
    server.password = readLine(dir + QStringLiteral("/password"));
    server.tree = readLine(dir + QStringLiteral("/tree_path"));
    server.knownHostsLine = readLine(dir + QStringLiteral("/known_hosts_line"));
    return server;
}

QString SftpServer::treePath(const QString& relative) const {
    return QDir::cleanPath(tree + QLatin1Char('/') + relative);
}

void SftpServer::giveToAccount(const QString& path) const {
    const passwd* account = ::getpwnam(user.toUtf8().constData());
    if (!account)
        throw std::runtime_error("the SFTP account does not exist: " + user.toStdString());
    namespace fs = std::filesystem;
    const fs::path top(path.toStdString());
    std::error_code ec;
    auto give = [&](const fs::path& p) {
        if (::lchown(p.c_str(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + p.string() + " to the SFTP account");
    };
    give(top);
    if (fs::is_directory(fs::symlink_status(top)))
        for (const auto& entry : fs::recursive_directory_iterator(top, ec))
            give(entry.path());
}

QString SftpServer::hostKeyFingerprint() const {
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                  dir + QStringLiteral("/ssh_host_ed25519_key.pub")});
    if (!keygen.waitForFinished(10000) || keygen.exitCode() != 0)
        throw std::runtime_error("ssh-keygen cannot read the server's host key");
    // "256 SHA256:... comment (ED25519)"
    return QString::fromUtf8(keygen.readAllStandardOutput()).section(QLatin1Char(' '), 1, 1);
}

namespace {

QList<pid_t> signalConnections(const QString& dir, int signal) {
    const pid_t listener = pid_t(readLine(dir + QStringLiteral("/sshd.pid")).toInt());
    if (listener <= 0)
        return {};
    const QList<pid_t> connections = descendantsOf(listener);
    for (const pid_t pid : connections)
        ::kill(pid, signal);
    return connections;
}

// Gone, or a zombie: either way its sockets are closed.
bool hasEnded(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

int closedPort() {
    // The socket stays bound, never listening, until the test program ends: a connection to the
    // port is refused, and nothing else can take it meanwhile, neither a server started beside the
    // test (the loopback servers of other test programs take random free ports) nor the system
    // choosing the local port of an outgoing connection. A port only bound for a moment and released
    // could be either by the time the test connects.
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot reserve a closed port on 127.0.0.1");
        return int(ntohs(address.sin_port));
    }();
    return port;
}

SilentPort::SilentPort(Kind kind) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A backlog of 0 holds one connection waiting to be accepted; nothing ever accepts it.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(m_listener, kind == Kind::Drops ? 0 : 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    if (kind == Kind::Accepts)
        return;
    // Connections until one is no longer accepted: from then on the system drops every new one.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        m_fillers.append(filler);
        if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            continue;
        pollfd connecting{filler, POLLOUT, 0};
        if (errno == EINPROGRESS && ::poll(&connecting, 1, 300) == 0)
            return; // this one waits: the queue is full
    }
    throw std::runtime_error("cannot fill the queue of a port on 127.0.0.1");
}

SilentPort::~SilentPort() {
    for (int filler : std::as_const(m_fillers))
        ::close(filler);
    if (m_listener >= 0)
        ::close(m_listener);
}

int SftpServer::acceptedLogins() const {
    QFile log(dir + QStringLiteral("/sshd.log"));
    if (!log.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the SFTP server's log");
    return int(log.readAll().count("\nAccepted "));
}

void SftpServer::killConnections() const {
    const QList<pid_t> killed = signalConnections(dir, SIGKILL);
    QDeadlineTimer deadline(5000);
    for (const pid_t pid : killed)
        while (!hasEnded(pid) && !deadline.hasExpired())
            QThread::msleep(5);
}

void SftpServer::freezeConnections() const {
    signalConnections(dir, SIGSTOP);
}

void SftpServer::thawConnections() const {
    signalConnections(dir, SIGCONT);
}

} // namespace tz::test
