/*
 * Drives one SSH/SFTP connection through libssh. connect() opens it on demand: it checks the
 * server key against the configured known-hosts file and asks the confirm callback about an
 * unknown key. Each file operation then runs inside a stall-watch scope. abort() and
 * cutStalledConnection() can come from other threads. They only set a flag and shut the socket
 * down under m_socketMutex, and interruption() later reads that flag to tell a cancel or a stall
 * apart from a lost link. Downloads go into a local temporary file that is renamed into place.
 * Uploads go into a remote temporary that is renamed over the target.
 */
#include "session.h"

#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tz::sftp {

namespace {

// Reads are pipelined: with 32 requests of 64 KiB in flight the transfer is limited by the link,
// not by round trips. Writes in libssh 0.10 wait for each reply, so they use larger blocks
// (the server takes messages of up to 256 KiB).
constexpr quint32 kReadBlock = 64 * 1024;
// Thirty-two requests of 64 KiB keep up to 2 MiB outstanding at once.
constexpr std::size_t kReadsInFlight = 32;
// 192 KiB stays below the 256 KiB message size named above, with room for the request's own
// fields.
constexpr std::size_t kWriteBlock = 192 * 1024;

// While connecting, how often a cancel and the longest wait are looked at.
constexpr int kConnectStepMs = 10;

// inet_pton returns 1 only for a literal IPv4 or IPv6 address, and such a host needs no name
// lookup. The buffer is sized for the larger IPv6 form.
bool isNumericAddress(const QByteArray& host) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.constData(), address) == 1 ||
           ::inet_pton(AF_INET6, host.constData(), address) == 1;
}

// A lookup of the server's name under way on a thread of its own: `done` once it has ended, whatever
// it found.
struct NameLookup {
    std::mutex mutex;
    std::condition_variable ended;
    // Written only by the lookup thread, under mutex, before ended is notified. The waiter reads
    // it as its wait predicate.
    bool done = false;
};

// Starts looking `host` up and returns at once; null when no thread could be started. The thread
// keeps what it shares alive, so whoever stops waiting for it may go.
std::shared_ptr<NameLookup> startNameLookup(const QByteArray& host) {
    // The lookup thread and the caller share this object, so it lives until whichever of them
    // finishes last.
    auto lookup = std::make_shared<NameLookup>();
    try {
        // Only the fact that the lookup ended matters. What it found is freed at once, and libssh
        // looks the name up again itself.
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (::getaddrinfo(host.constData(), nullptr, &hints, &found) == 0)
                ::freeaddrinfo(found);
            {
                // done is set under the mutex, so the waiter cannot check the predicate, miss the
                // change, and then sleep through the notification.
                const std::lock_guard lock(lookup->mutex);
                lookup->done = true;
            }
            lookup->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws system_error when no thread can be created. The caller then skips the
        // early lookup and leaves the lookup to libssh.
        return nullptr;
    }
    return lookup;
}

// Replaces an existing target in one step, so that no reader ever finds the name missing.
constexpr auto kPosixRename = "posix-rename@openssh.com";

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// 64 random bits written in base 36 take at most 13 characters, because 36^13 is larger than 2^64.
QString randomTag() {
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

// Trailing slashes are dropped, except for a lone '/', and then the text after the last slash is
// taken. So '/a/b/' gives 'b', 'b' gives 'b', and '/' gives an empty name.
QString lastComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.section(QLatin1Char('/'), -1);
}

// Cuts the path at the last occurrence of its last component and drops trailing slashes. So '/a/b'
// gives '/a', '/a/b/' gives '/a', '/b' gives '/', and 'b' gives '.'.
QString parentOf(const QString& path) {
    const QString name = lastComponent(path);
    QString parent = path.left(path.lastIndexOf(name));
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    return parent.isEmpty() ? QStringLiteral(".") : parent;
}

// Size and modification time are filled in only when the server flagged them; otherwise they keep
// Entry's initial values. mtime64 is preferred when it is nonzero, and the 32-bit mtime is used
// otherwise.
Entry toEntry(const sftp_attributes_struct& attributes, const QString& name) {
    Entry entry;
    entry.name = name;
    if (attributes.flags & SSH_FILEXFER_ATTR_SIZE)
        entry.size = qint64(attributes.size);
    if (attributes.flags & SSH_FILEXFER_ATTR_ACMODTIME) {
        const qint64 seconds =
            attributes.mtime64 != 0 ? qint64(attributes.mtime64) : qint64(attributes.mtime);
        entry.modified = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    // Any other type, such as a regular or special file, sets neither flag.
    entry.isFolder = attributes.type == SSH_FILEXFER_TYPE_DIRECTORY;
    entry.isLink = attributes.type == SSH_FILEXFER_TYPE_SYMLINK;
    return entry;
}

// A local failure (errno) on `path`, in the user's words.
[[noreturn]] void localFailure(int error, const QString& path, bool writing) {
    const QString file = native(path);
    // Full disk and quota errors map to DiskFull. Denied access and read-only file systems map to
    // PermissionDenied. A missing path maps to NotFound. Everything else becomes Protocol with the
    // system's own text. `writing` only chooses the wording.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        throw SftpError(ErrorKind::DiskFull,
                        QStringLiteral("No queda espacio en el disco para guardar %1.").arg(file));
    case EACCES:
    case EPERM:
    case EROFS:
        throw SftpError(ErrorKind::PermissionDenied,
                        writing ? QStringLiteral("No hay permiso para escribir el fichero %1.").arg(file)
                                : QStringLiteral("No hay permiso para leer el fichero %1.").arg(file));
    case ENOENT:
    case ENOTDIR:
        throw SftpError(ErrorKind::NotFound,
                        writing ? QStringLiteral("No existe la carpeta donde guardar %1.").arg(file)
                                : QStringLiteral("No se encuentra el fichero %1.").arg(file));
    default:
        throw SftpError(ErrorKind::Protocol,
                        (writing ? QStringLiteral("No se puede escribir el fichero %1: %2")
                                 : QStringLiteral("No se puede leer el fichero %1: %2"))
                            .arg(file, sys::systemFailure(error)));
    }
}

// The temporary file of a download: removed unless it was renamed into place.
class LocalTemporary {
public:
    // The temporary is a hidden file in the same folder as the target, so the final rename never
    // crosses file systems. For /home/u/x.csv it is /home/u/.x.csv.XXXXXX.part, and mkstemps
    // replaces the six X's while keeping the 5-character '.part' suffix.
    explicit LocalTemporary(const QString& target) : m_target(target) {
        const QFileInfo info(target);
        m_path = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                   QStringLiteral(".XXXXXX.part"));
        // mkstemps creates the file with mode 0600, whatever the server says of the original.
        m_fd = ::mkstemps(m_path.data(), 5);
        // The failure is reported against the target, as a write, since the temporary's name means
        // nothing to the user.
        if (m_fd < 0)
            localFailure(errno, target, true);
    }
    // Runs on any exception before commit(). It closes and deletes the partial file, so a failed
    // download leaves an existing target as it was.
    ~LocalTemporary() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(m_path.constData());
    }
    LocalTemporary(const LocalTemporary&) = delete;
    LocalTemporary& operator=(const LocalTemporary&) = delete;

    // Loops because write may store fewer bytes than asked. EINTR retries; any other error throws
    // with the target's name.
    void write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                localFailure(errno, m_target, true);
            }
            data += n;
            size -= std::size_t(n);
        }
    }

    // Flushes the data to disk and renames the file over the target.
    void commit() {
        // fsync comes before the rename, so the data is on disk before the target's name points at
        // it.
        if (::fsync(m_fd) != 0)
            localFailure(errno, m_target, true);
        // m_fd is cleared before close, so the destructor never closes the descriptor a second
        // time, even when close fails and throws.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            localFailure(errno, m_target, true);
        // m_committed is set only after the rename succeeds, so a failed rename still unlinks the
        // temporary in the destructor.
        if (::rename(m_path.constData(), QFile::encodeName(m_target).constData()) != 0)
            localFailure(errno, m_target, true);
        m_committed = true;
    }

private:
    QString m_target;
    QByteArray m_path;
    int m_fd = -1;
    bool m_committed = false;
};

// A local file opened for upload, together with the size fstat reported at open. upload() compares
// that size with the bytes actually read to notice a file that changed while it was being sent.
class LocalSource {
public:
    explicit LocalSource(const QString& path) : m_path(path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            localFailure(errno, path, false);
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            localFailure(errno, path, false);
        // Only regular files are accepted. A folder, device or pipe is refused as NotFound.
        if (!S_ISREG(info.st_mode))
            throw SftpError(ErrorKind::NotFound, QStringLiteral("%1 no es un fichero.").arg(native(path)));
        m_size = info.st_size;
    }
    ~LocalSource() { ::close(m_fd); }
    LocalSource(const LocalSource&) = delete;
    LocalSource& operator=(const LocalSource&) = delete;

    qint64 size() const { return m_size; }

    // Returns 0 only at end of file. EINTR retries, and any other error throws.
    std::size_t read(char* buffer, std::size_t capacity) {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, capacity);
            if (n >= 0)
                return std::size_t(n);
            if (errno != EINTR)
                localFailure(errno, m_path, false);
        }
    }

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

// Owns an open SFTP handle. The destructor closes a handle that is still open and ignores the
// result. Success paths call close() instead, to learn whether the server kept the data.
struct RemoteFile {
    sftp_file handle = nullptr;
    ~RemoteFile() {
        if (handle)
            sftp_close(handle);
    }
    // Closing is where a server may report that the data could not be written.
    bool close() {
        // handle is cleared whatever the result, so the destructor never closes it again.
        const int rc = sftp_close(handle);
        handle = nullptr;
        return rc == SSH_NO_ERROR;
    }
};

} // namespace

Session::Session(ConnectionParameters parameters, ConfirmHostKey confirmHostKey)
    : m_parameters(std::move(parameters)), m_confirmHostKey(std::move(confirmHostKey)) {}

Session::~Session() {
    // Frees the SFTP and SSH sessions, if any.
    disconnect();
}

QString Session::address() const {
    return QStringLiteral("%1:%2").arg(m_parameters.host).arg(m_parameters.port);
}

// False until the SFTP session exists. After that, the SSH link must be up and the SFTP channel
// neither closed nor at end of file.
bool Session::isConnected() const {
    return m_sftp != nullptr && ssh_is_connected(m_ssh) && !ssh_channel_is_closed(m_sftp->channel) &&
           !ssh_channel_is_eof(m_sftp->channel);
}

// Between operations only the server's keep-alive questions or its closing of the connection can be
// waiting: handle them without waiting for more, so that a connection the server has closed since the
// last operation is seen as closed.
bool Session::stillConnected() {
    if (!isConnected())
        return false;
    // A zero timeout processes whatever has already arrived without waiting. An error means the
    // link is gone.
    if (ssh_channel_poll_timeout(m_sftp->channel, 0, 0) == SSH_ERROR)
        return false;
    // Checked again because the poll may just have processed the server's close.
    return isConnected() && (ssh_get_status(m_ssh) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
}

void Session::connect() {
    // A live connection is reused. Otherwise any remains of the old one are freed and a new one is
    // opened.
    if (stillConnected())
        return;
    disconnect();
    // While this is set, BackgroundSession's cancel aborts at once through isConnecting().
    m_connecting = true;
    try {
        openConnection();
    } catch (...) {
        // On any failure the half-made session is freed before rethrowing, so the next connect()
        // starts from nothing.
        m_connecting = false;
        disconnect();
        throw;
    }
    m_connecting = false;
}

void Session::disconnect() {
    {
        // m_socket is cleared first, under the lock. After this, abort() or a stall cut from
        // another thread can no longer shut down the descriptor that ssh_free is about to close.
        const std::lock_guard lock(m_socketMutex);
        m_socket = -1;
    }
    // The SFTP session is freed before the SSH session whose channel it uses.
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
    }
    if (m_ssh) {
        ssh_disconnect(m_ssh);
        ssh_free(m_ssh);
        m_ssh = nullptr;
    }
}

void Session::abort() {
    const std::lock_guard lock(m_socketMutex);
    // m_aborted stays set until the next openConnection(). Until then, interruption() reports
    // Cancelled for whatever fails.
    m_aborted = true;
    // shutdown, not close: the descriptor stays libssh's, and its blocked read returns at once.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

void Session::openConnection() {
    // The flags of an earlier connection are cleared, so its cancel or stall is not reported
    // against this one.
    m_aborted = false;
    m_stalled = false;
    // Without a known-hosts file no key could be checked or stored, so nothing is opened.
    if (m_parameters.knownHostsFile.isEmpty())
        throw SftpError(ErrorKind::HostKeyUnknown,
                        QStringLiteral("No se ha configurado el fichero de claves conocidas del servidor %1. "
                                       "No se transfiere ningún dato.")
                            .arg(address()));
    m_ssh = ssh_new();
    if (!m_ssh)
        throw SftpError(ErrorKind::Protocol,
                        QStringLiteral("No se puede preparar la conexión con el servidor."));

    const QByteArray host = m_parameters.host.toUtf8();
    const QByteArray user = m_parameters.user.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(m_parameters.knownHostsFile);
    unsigned int port = unsigned(m_parameters.port);
    // A timeout of 0 or below becomes 1 second. The same floor is applied everywhere
    // timeoutSeconds is used.
    long timeout = std::max(1, m_parameters.timeoutSeconds);
    // NODELAY sends each small SFTP request at once instead of holding it back to batch with later
    // data.
    int noDelay = 1;
    // The user's own ssh configuration and known hosts must never change what the program does.
    bool processConfig = false;
    // The global known-hosts file points at /dev/null, so only the configured file decides whether
    // a key is known.
    if (ssh_options_set(m_ssh, SSH_OPTIONS_HOST, host.constData()) != SSH_OK ||
        ssh_options_set(m_ssh, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(m_ssh, SSH_OPTIONS_USER, user.constData()) != SSH_OK ||
        ssh_options_set(m_ssh, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != SSH_OK ||
        ssh_options_set(m_ssh, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) != SSH_OK ||
        ssh_options_set(m_ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK ||
        ssh_options_set(m_ssh, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
        ssh_options_set(m_ssh, SSH_OPTIONS_NODELAY, &noDelay) != SSH_OK)
        throw SftpError(
            ErrorKind::Protocol,
            QStringLiteral("Los datos de conexión con el servidor %1 (usuario %2) no son válidos.")
                .arg(address(), m_parameters.user),
            QString::fromUtf8(ssh_get_error(m_ssh)));

    // watchSocket() needs the descriptor, which exists only once connectSocket() has finished.
    connectSocket();
    watchSocket();

    // The key is checked before authentication, so the password is sent only to a server whose key
    // passed the check.
    checkHostKey();

    // From here on the server only has to answer: the question about its key is behind us.
    const StallWatch::Scope watched = watch();
    // A null user name means the user already set in the options.
    const int auth = ssh_userauth_password(m_ssh, nullptr, m_parameters.password.toUtf8().constData());
    // A partial success, meaning more methods are still required, counts as a refusal.
    if (auth == SSH_AUTH_DENIED || auth == SSH_AUTH_PARTIAL)
        throw SftpError(
            ErrorKind::AuthRefused,
            QStringLiteral("El servidor %1 no acepta el usuario %2 con la contraseña configurada.")
                .arg(address(), m_parameters.user),
            QString::fromUtf8(ssh_get_error(m_ssh)));
    // Any other result goes through fail(), which reports a cancel, a stall or a lost link before
    // falling back to a generic server error.
    if (auth != SSH_AUTH_SUCCESS)
        fail(QString());

    m_sftp = sftp_new(m_ssh);
    if (!m_sftp)
        fail(QString());
    if (sftp_init(m_sftp) != SSH_OK)
        fail(QString());
}

bool Session::stopRequested() const {
    // m_cancelFlag is null until setCancelFlag() is called. In that case only abort() stops a
    // connection attempt.
    return m_aborted || (m_cancelFlag && m_cancelFlag->load());
}

SftpError Session::cancelledConnecting() const {
    return SftpError(ErrorKind::Cancelled, QStringLiteral("Se ha cancelado la operación."),
                     QStringLiteral("connection to %1 cancelled").arg(address()));
}

// libssh's blocking connect waits for the whole timeout on a server that drops the connection or never
// answers, and nothing can interrupt it. The connection is made in libssh's non-blocking mode instead,
// a step at a time, looking between steps for a cancel and for the end of the longest wait.
void Session::connectSocket() {
    using Clock = std::chrono::steady_clock;
    // The deadline is taken once, so the name lookup and the connection share the same limit.
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, m_parameters.timeoutSeconds));
    const auto noRoute = [this](const QString& detail) {
        return SftpError(
            ErrorKind::NoRoute,
            QStringLiteral("No se puede conectar con el servidor %1. Compruebe su conexión a internet.")
                .arg(address()),
            detail);
    };

    // libssh looks the server's name up first, and nothing interrupts that: a name server that does not
    // answer holds it, and a cancel, for tens of seconds. The name is looked up beforehand on a thread
    // that can be left behind, so that a cancel or the longest wait ends the wait at once; libssh's own
    // lookup then follows one that has just been answered.
    const QByteArray host = m_parameters.host.toUtf8();
    if (!isNumericAddress(host)) {
        // A null lookup, meaning no thread could be started, goes straight on to libssh.
        if (const std::shared_ptr<NameLookup> lookup = startNameLookup(host)) {
            std::unique_lock lock(lookup->mutex);
            // wait_for with a predicate returns true as soon as done is set, and false after a 10
            // ms step without it. Each false result is a chance to check for a cancel and the
            // deadline.
            while (!lookup->ended.wait_for(lock, std::chrono::milliseconds(kConnectStepMs),
                                           [&] { return lookup->done; })) {
                if (stopRequested())
                    throw cancelledConnecting();
                // Leaving early leaves the lookup thread running. It later sets done on the shared
                // object that nobody waits on any more.
                if (Clock::now() >= deadline)
                    throw noRoute(QStringLiteral("timeout looking up %1").arg(m_parameters.host));
            }
        }
    }

    // In non-blocking mode ssh_connect returns SSH_AGAIN instead of waiting, and each call moves
    // the connection on as far as it can.
    ssh_set_blocking(m_ssh, 0);
    for (;;) {
        if (stopRequested())
            throw cancelledConnecting();
        const int rc = ssh_connect(m_ssh);
        if (rc == SSH_OK)
            break;
        if (rc != SSH_AGAIN) {
            // A connect that fails because abort() shut the socket down is reported as a cancel,
            // not as a missing route.
            if (stopRequested())
                throw cancelledConnecting();
            throw noRoute(QString::fromUtf8(ssh_get_error(m_ssh)));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw noRoute(QStringLiteral("timeout connecting to %1").arg(address()));
        // Wakes at once when the server sends something; otherwise looks again shortly (while the TCP
        // connection is still being made there is nothing to read).
        pollfd socket{ssh_get_fd(m_ssh), POLLIN, 0};
        // The wait is at most 10 ms, or whatever is left before the deadline. With 4 ms left, it
        // waits 4 ms.
        const int wait = int(std::min<qint64>(left.count(), kConnectStepMs));
        // With no descriptor yet, or when poll fails, the same time is slept instead.
        if (socket.fd < 0 || ::poll(&socket, 1, wait) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    // Blocking again for everything that follows. From here, socket options and the stall watch
    // limit the waits.
    ssh_set_blocking(m_ssh, 1);
    // Catches a cancel that arrived during the last step.
    if (stopRequested())
        throw cancelledConnecting();
}

// The SHA-256 fingerprint is computed first, so every message about the key can show it.
void Session::checkHostKey() {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_ssh, &key) != SSH_OK)
        fail(QString());
    unsigned char* hash = nullptr;
    size_t hashLength = 0;
    const int rc = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength);
    // The key is needed only for its hash and is freed straight after.
    ssh_key_free(key);
    if (rc != SSH_OK)
        fail(QString());
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    ssh_clean_pubkey_hash(&hash);
    const QString fingerprint = QString::fromLatin1(text);
    ssh_string_free_char(text);

    switch (ssh_session_is_known_server(m_ssh)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    // A changed key, or a key of another type recorded for this host, is refused outright without
    // asking the user.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        throw SftpError(
            ErrorKind::HostKeyChanged,
            QStringLiteral("La clave que presenta el servidor %1 no coincide con la que este equipo "
                           "tiene por buena (huella recibida: %2).\n\nPuede tratarse de un "
                           "ataque o de un cambio en el servidor. No se ha enviado ni recibido "
                           "ningún dato. Póngase en contacto con su coordinador antes de "
                           "continuar.")
                .arg(address(), fingerprint));
    // An unknown server, or a known-hosts file that does not exist yet, leads to asking through
    // the callback.
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    case SSH_KNOWN_HOSTS_ERROR:
        throw SftpError(ErrorKind::Protocol,
                        QStringLiteral("No se puede leer el fichero de claves conocidas %1.")
                            .arg(native(m_parameters.knownHostsFile)),
                        QString::fromUtf8(ssh_get_error(m_ssh)));
    }

    const HostKey presented{m_parameters.host, m_parameters.port, fingerprint};
    // With no callback, the key counts as refused.
    const bool confirmed = m_confirmHostKey && m_confirmHostKey(presented);
    // BackgroundSession answers false once cancelled. Such a refusal is reported as a cancel
    // rather than as a rejected key.
    if (!confirmed && stopRequested())
        throw cancelledConnecting();
    if (!confirmed)
        throw SftpError(ErrorKind::HostKeyUnknown,
                        QStringLiteral("No se ha aceptado la clave del servidor %1 (huella %2). "
                                       "No se transfiere ningún dato.")
                            .arg(address(), fingerprint));
    // Only an accepted key is stored, so the next connection finds it known and does not ask
    // again.
    storeHostKey();
}

// Appends libssh's entry line for this host to the known-hosts file, creating the file's folder
// when needed. A last line without a newline gets one first, so the new entry starts a line of its
// own.
void Session::storeHostKey() {
    char* line = nullptr;
    if (ssh_session_export_known_hosts_entry(m_ssh, &line) != SSH_OK)
        fail(QString());
    QByteArray entry(line);
    ssh_string_free_char(line);
    entry = entry.trimmed() + '\n';

    const QString file = m_parameters.knownHostsFile;
    try {
        sys::makeFolder(QFileInfo(file).absolutePath());
        QByteArray contents;
        if (QFile::exists(file))
            contents = sys::readFile(file);
        if (!contents.isEmpty() && !contents.endsWith('\n'))
            contents += '\n';
        sys::writeFileAtomically(file, contents + entry);
    } catch (const Error& error) {
        // Any file error becomes PermissionDenied, with that error's own message added after the
        // sentence.
        throw SftpError(ErrorKind::PermissionDenied,
                        QStringLiteral("No se puede guardar la clave del servidor %1 en %2. %3")
                            .arg(address(), native(file), error.message()));
    }
}

void Session::requireConnection() const {
    // Checks only that an SFTP session exists. Callers run connect() first.
    if (!m_sftp)
        throw SftpError(ErrorKind::ConnectionLost,
                        QStringLiteral("No hay conexión con el servidor %1.").arg(address()));
}

// libssh waits on an established connection without a limit: let the system give the link up when
// it stays silent (keepalive probes unanswered, data unacknowledged).
void Session::watchSocket() {
    // Under the lock, because abort() and cutStalledConnection() read m_socket from other threads.
    const std::lock_guard lock(m_socketMutex);
    m_socket = ssh_get_fd(m_ssh);
    if (m_socket < 0)
        return;
    // With timeoutSeconds 20: probes start after 20 s of silence and repeat every 5 s, so four
    // unanswered probes drop the link after about 40 s. Data unacknowledged for 40000 ms also
    // drops it.
    const int seconds = std::max(1, m_parameters.timeoutSeconds);
    const int on = 1;
    const int interval = std::max(1, seconds / 4);
    const int probes = 4;
    const unsigned int unacknowledgedMs = unsigned(seconds) * 2000u;
    ::setsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
}

StallWatch::Scope Session::watch() {
    // The returned Scope is held for the whole operation. The limit is the connection timeout, at
    // least 1 second.
    return m_stallWatch.watch(std::chrono::seconds(std::max(1, m_parameters.timeoutSeconds)));
}

// Runs in the stall watch's thread.
void Session::cutStalledConnection() {
    const std::lock_guard lock(m_socketMutex);
    // m_stalled is set before the shutdown and under the same lock as abort(). So when the blocked
    // call fails, interruption() already reports TimedOut.
    m_stalled = true;
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

// Why the connection was cut on purpose, when it was: a cancel, or a server that stopped answering.
std::optional<SftpError> Session::interruption(const QString& what) const {
    const QString detail = m_ssh ? QString::fromUtf8(ssh_get_error(m_ssh)) : QString();
    // When both happened, a cancel takes precedence over a stall.
    if (m_aborted)
        return SftpError(ErrorKind::Cancelled,
                         QStringLiteral("Se ha interrumpido la conexión con el servidor %1.").arg(address()),
                         detail);
    if (!m_stalled)
        return std::nullopt;
    const int seconds = std::max(1, m_parameters.timeoutSeconds);
    // Chooses the singular for 1 second and the plural for any other count, e.g. "20 segundos".
    const QString wait =
        seconds == 1 ? QStringLiteral("1 segundo") : QStringLiteral("%1 segundos").arg(seconds);
    return SftpError(ErrorKind::TimedOut,
                     (what.isEmpty()
                          ? QStringLiteral("El servidor %1 ha dejado de responder: en %2 no ha llegado nada.")
                                .arg(address(), wait)
                          : QStringLiteral("El servidor %1 ha dejado de responder mientras se accedía a %2: "
                                           "en %3 no ha llegado nada.")
                                .arg(address(), what, wait)) +
                         QStringLiteral(" Se ha cortado la conexión; vuelva a intentarlo más tarde."),
                     detail);
}

void Session::fail(const QString& what, bool isFolder) const {
    // Uses the status of the last SFTP request when an SFTP session exists, and a generic failure
    // otherwise.
    failWith(m_sftp ? sftp_get_error(m_sftp) : SSH_FX_FAILURE, what, isFolder);
}

void Session::failWith(int status, const QString& what, bool isFolder) const {
    // Asked first, because a socket that was cut on purpose also makes the link look dead below.
    if (std::optional<SftpError> cut = interruption(what))
        throw *cut;
    const QString detail = m_ssh ? QString::fromUtf8(ssh_get_error(m_ssh)) : QString();
    // The link counts as alive only if the SSH session is connected, has no fatal error, and has
    // an SFTP channel, if any, that is neither closed nor at end of file.
    const bool alive =
        m_ssh && ssh_is_connected(m_ssh) && ssh_get_error_code(m_ssh) != SSH_FATAL &&
        (!m_sftp || (!ssh_channel_is_closed(m_sftp->channel) && !ssh_channel_is_eof(m_sftp->channel)));
    if (!alive) {
        throw SftpError(
            ErrorKind::ConnectionLost,
            what.isEmpty()
                ? QStringLiteral("Se ha perdido la conexión con el servidor %1.").arg(address())
                : QStringLiteral("Se ha perdido la conexión con el servidor %1 mientras se accedía a %2.")
                      .arg(address(), what),
            detail);
    }
    // On a live link the SFTP status picks the kind. isFolder only changes the wording for a
    // missing path.
    switch (status) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
        throw SftpError(ErrorKind::NotFound,
                        isFolder ? QStringLiteral("La carpeta %1 no está en el servidor.").arg(what)
                                 : QStringLiteral("El fichero %1 no está en el servidor.").arg(what),
                        detail);
    case SSH_FX_PERMISSION_DENIED:
    case SSH_FX_WRITE_PROTECT:
        throw SftpError(ErrorKind::PermissionDenied,
                        QStringLiteral("El servidor %1 no permite el acceso a %2.").arg(address(), what),
                        detail);
    case SSH_FX_CONNECTION_LOST:
    case SSH_FX_NO_CONNECTION:
        throw SftpError(ErrorKind::ConnectionLost,
                        QStringLiteral("Se ha perdido la conexión con el servidor %1.").arg(address()),
                        detail);
    default:
        throw SftpError(ErrorKind::Protocol,
                        what.isEmpty()
                            ? QStringLiteral("El servidor %1 ha respondido con un error.").arg(address())
                            : QStringLiteral("El servidor %1 ha respondido con un error al acceder a %2.")
                                  .arg(address(), what),
                        detail);
    }
}

// sftp_readdir returns null both at the end and on an error, and sftp_dir_eof tells the two apart.
// The entries '.' and '..' are left out.
QList<Entry> Session::listFolder(const QString& path) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    sftp_dir dir = sftp_opendir(m_sftp, path.toUtf8().constData());
    if (!dir)
        fail(path, true);
    QList<Entry> entries;
    while (sftp_attributes attributes = sftp_readdir(m_sftp, dir)) {
        // Each entry counts as progress for the stall watch, so a long listing that keeps arriving
        // is not cut.
        m_stallWatch.progressed();
        const QString name = QString::fromUtf8(attributes->name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            entries.append(toEntry(*attributes, name));
        sftp_attributes_free(attributes);
    }
    const bool complete = sftp_dir_eof(dir) == 1;
    sftp_closedir(dir);
    if (!complete)
        fail(path, true);
    return entries;
}

std::optional<Entry> Session::stat(const QString& path) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    sftp_attributes attributes = sftp_stat(m_sftp, path.toUtf8().constData());
    if (!attributes) {
        const int code = sftp_get_error(m_sftp);
        // A missing path gives nullopt only while the link is up. Otherwise fail() reports the
        // lost link or the interruption.
        if (isConnected() && (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH))
            return std::nullopt;
        fail(path);
    }
    // The name is taken from the path that was asked about.
    Entry entry = toEntry(*attributes, lastComponent(path));
    sftp_attributes_free(attributes);
    return entry;
}

QString Session::absolutePath(const QString& path) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    // The server resolves the path, for example '.' into the login folder.
    char* resolved = sftp_canonicalize_path(m_sftp, path.toUtf8().constData());
    if (!resolved)
        fail(path);
    const QString absolute = QString::fromUtf8(resolved);
    ssh_string_free_char(resolved);
    return absolute;
}

// Returns true when the folder was created and false when a folder of that name already existed.
bool Session::makeFolder(const QString& path) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    if (sftp_mkdir(m_sftp, path.toUtf8().constData(), 0755) == 0)
        return true;
    if (!isConnected())
        fail(path, true);
    // The error code is saved before stat() sends another request, which would replace it.
    const int code = sftp_get_error(m_sftp);
    // Whatever the code was, the name is looked at first: an existing folder means nothing to do,
    // and an existing file is an error.
    if (const std::optional<Entry> existing = stat(path)) {
        if (existing->isFolder)
            return false;
        throw SftpError(
            ErrorKind::Protocol,
            QStringLiteral(
                "No se puede crear la carpeta %1: ya hay un fichero con ese nombre en el servidor.")
                .arg(path));
    }
    // Reached only when nothing is at the path. A missing parent is reported by the parent's path,
    // so creating /a/b/c while /a/b is absent names /a/b.
    if (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH)
        throw SftpError(ErrorKind::NotFound,
                        QStringLiteral("La carpeta %1 no está en el servidor.").arg(parentOf(path)));
    if (code == SSH_FX_PERMISSION_DENIED || code == SSH_FX_WRITE_PROTECT)
        throw SftpError(
            ErrorKind::PermissionDenied,
            QStringLiteral("El servidor %1 no permite crear la carpeta %2.").arg(address(), path));
    throw SftpError(ErrorKind::Protocol,
                    QStringLiteral("No se puede crear la carpeta %1 en el servidor.").arg(path),
                    QString::fromUtf8(ssh_get_error(m_ssh)));
}

void Session::download(const QString& remote, const QString& localPath, const Progress& progress) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    // The size known before opening bounds the reads. A missing path or a folder is reported as a
    // missing file.
    const std::optional<Entry> entry = stat(remote);
    if (!entry || entry->isFolder)
        throw SftpError(ErrorKind::NotFound,
                        QStringLiteral("El fichero %1 no está en el servidor.").arg(remote));
    const quint64 size = quint64(entry->size);

    RemoteFile file;
    file.handle = sftp_open(m_sftp, remote.toUtf8().constData(), O_RDONLY, 0);
    if (!file.handle)
        fail(remote);
    // The temporary is created only after the remote file has opened, so a missing remote file
    // leaves no local file behind.
    LocalTemporary local(localPath);

    // One pending asynchronous read: its libssh id, the offset it starts at, and the number of
    // bytes asked for.
    struct Request {
        quint32 id;
        quint64 offset;
        quint32 length;
    };
    std::deque<Request> pending;
    std::vector<char> buffer(kReadBlock);
    // sftp_async_read_begin reads from the handle's current offset, hence the seek before each
    // request. `first` puts a follow-up at the front, so it is read before any later block.
    const auto request = [&](quint64 offset, quint32 length, bool first) {
        sftp_seek64(file.handle, offset);
        const int id = sftp_async_read_begin(file.handle, length);
        if (id < 0)
            fail(remote);
        const Request r{quint32(id), offset, length};
        first ? pending.push_front(r) : pending.push_back(r);
    };
    const auto changed = [&] {
        return SftpError(
            ErrorKind::Protocol,
            QStringLiteral(
                "El fichero %1 ha cambiado en el servidor durante la descarga. Vuelva a intentarlo.")
                .arg(remote));
    };

    try {
        quint64 requested = 0;
        quint64 received = 0;
        for (;;) {
            // Keeps up to 32 requests in flight. For a 100 KiB file this makes two requests: 64
            // KiB at 0 and 36 KiB at 64 KiB.
            while (pending.size() < kReadsInFlight && requested < size) {
                const quint32 length = quint32(std::min<quint64>(kReadBlock, size - requested));
                request(requested, length, false);
                requested += length;
            }
            // All the expected bytes arrived: one more read must meet the end of the file.
            if (pending.empty())
                request(size, kReadBlock, false);

            // Replies are taken in the order held in `pending`, which is file order, so each block
            // is written right after the one before it.
            const Request r = pending.front();
            pending.pop_front();
            const int n = sftp_async_read(file.handle, buffer.data(), r.length, r.id);
            if (n < 0)
                fail(remote);
            m_stallWatch.progressed();
            // At the end-of-file probe, zero bytes confirm the expected size, and anything else
            // means the file grew.
            if (r.offset >= size) {
                if (n != 0)
                    throw changed();
                break;
            }
            // Zero bytes before `size` means the file shrank.
            if (n == 0)
                throw changed();
            local.write(buffer.data(), std::size_t(n));
            received += quint64(n);
            // A short block: ask for the rest before any later block is written.
            if (quint32(n) < r.length)
                request(r.offset + quint64(n), r.length - quint32(n), true);
            // A progress callback that returns false stops the download as a cancel. The catch
            // below then drains the other replies.
            if (progress && !progress(qint64(received), qint64(size)))
                throw SftpError(ErrorKind::Cancelled,
                                QStringLiteral("Se ha cancelado la descarga de %1.").arg(remote));
        }
    } catch (...) {
        // Collect the replies still on their way; libssh would keep them queued until disconnect.
        for (const Request& r : pending) {
            sftp_seek64(file.handle, 0); // clears the end-of-file mark that would skip the reply
            // Draining stops once the link is gone, since no more replies can arrive.
            if (sftp_async_read(file.handle, buffer.data(), r.length, r.id) == SSH_ERROR && !isConnected())
                break;
        }
        throw;
    }
    // The remote file is closed before the commit. An error reported at close leaves the temporary
    // to be deleted and the target as it was.
    if (!file.close())
        fail(remote);
    local.commit();
}

void Session::upload(const QString& localPath, const QString& remote, const Progress& progress) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    LocalSource source(localPath);
    // The name is remote.<random>.part next to the target. Together with O_EXCL, this never writes
    // into an existing file.
    const QString temporary = remote + QLatin1Char('.') + randomTag() + QStringLiteral(".part");
    RemoteFile file;
    file.handle = sftp_open(m_sftp, temporary.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL, 0640);
    if (!file.handle)
        fail(parentOf(remote), true);

    try {
        std::vector<char> buffer(kWriteBlock);
        qint64 sent = 0;
        for (;;) {
            const std::size_t n = source.read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            // A write that stores fewer bytes than given counts as a failure.
            if (sftp_write(file.handle, buffer.data(), n) != ssize_t(n))
                fail(remote);
            m_stallWatch.progressed();
            sent += qint64(n);
            if (progress && !progress(sent, source.size()))
                throw SftpError(ErrorKind::Cancelled,
                                QStringLiteral("Se ha cancelado el envío de %1.").arg(remote));
        }
        // The byte count from open is compared with the bytes read: any difference means the local
        // file grew or shrank during the upload.
        if (sent != source.size())
            throw SftpError(ErrorKind::Protocol,
                            QStringLiteral("El fichero %1 ha cambiado mientras se enviaba. "
                                           "Vuelva a intentarlo.")
                                .arg(native(localPath)));
        // The new file must be on the server's disk before it takes the old one's place.
        if (sftp_extension_supported(m_sftp, "fsync@openssh.com", "1") && sftp_fsync(file.handle) != 0)
            fail(remote);
        m_stallWatch.progressed(); // the server's disk may take a while to flush a big file
        if (!file.close())
            fail(remote);
        // The server's own size of the temporary must match before it replaces the target.
        const std::optional<Entry> written = stat(temporary);
        if (!written || written->size != sent)
            throw SftpError(ErrorKind::Protocol,
                            QStringLiteral("El fichero %1 no ha llegado entero al servidor.").arg(remote));
        replaceRemote(temporary, remote);
    } catch (...) {
        // The close result is ignored here. The temporary is deleted only while the link is up,
        // and the original error is then rethrown.
        if (file.handle)
            file.close();
        if (isConnected())
            sftp_unlink(m_sftp, temporary.toUtf8().constData());
        throw;
    }
}

void Session::replaceRemote(const QString& temporary, const QString& remote) {
    const QByteArray from = temporary.toUtf8();
    const QByteArray to = remote.toUtf8();
    // When the server offers POSIX rename, a single request replaces any existing target.
    if (sftp_extension_supported(m_sftp, kPosixRename, "1")) {
        int status = SSH_FX_OK;
        if (!posixRename(from, to, status))
            failWith(status, remote);
        return;
    }
    // A plain rename succeeds when no file is at the target.
    if (sftp_rename(m_sftp, from.constData(), to.constData()) == 0)
        return;
    if (!isConnected())
        fail(remote);
    // With no target there, the plain rename failed for some other reason, and moving an old file
    // aside would not help.
    if (!stat(remote))
        throw SftpError(ErrorKind::Protocol,
                        QStringLiteral("El servidor %1 no deja poner %2 en su sitio.").arg(address(), remote),
                        QString::fromUtf8(ssh_get_error(m_ssh)));
    // Without POSIX rename a server refuses to rename over an existing file: move the old file
    // aside, put the new one in its place, and bring the old one back on failure.
    const QByteArray aside = (remote + QLatin1Char('.') + randomTag() + QStringLiteral(".old")).toUtf8();
    // From this rename until the next one succeeds, no file has the target's name.
    if (sftp_rename(m_sftp, to.constData(), aside.constData()) != 0)
        fail(remote);
    if (sftp_rename(m_sftp, from.constData(), to.constData()) != 0) {
        // This puts the old file back under its name. Its own result is not checked.
        sftp_rename(m_sftp, aside.constData(), to.constData());
        fail(remote);
    }
    // The old copy is removed last. A failure to remove it is not reported.
    sftp_unlink(m_sftp, aside.constData());
}

// Returns true on success. When the server refuses, it sets `status` to the server's code for
// failWith().
bool Session::posixRename(const QByteArray& from, const QByteArray& to, int& status) {
#if LIBSSH_VERSION_INT >= SSH_VERSION_INT(0, 11, 0)
    // libssh sends the extension itself when the server offers it.
    if (sftp_rename(m_sftp, from.constData(), to.constData()) == 0)
        return true;
    if (!isConnected())
        fail(QString::fromUtf8(from));
    // Taken while the link is up, so failWith() reports the server's reason.
    status = sftp_get_error(m_sftp);
    return false;
#else
    // libssh 0.10 sends the plain SFTP rename, which OpenSSH refuses when the target exists, and
    // has no call for extended requests. So the request is written on the SFTP channel here and
    // its reply read back, at a point where no other request waits for a reply: libssh reads the
    // channel one whole packet at a time, so nothing of this exchange reaches its buffers.
    const auto appendNumber = [](QByteArray& out, quint32 value) {
        // Writes a 32-bit number most significant byte first, the byte order SFTP uses.
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        out.append(bytes, 4);
    };
    const auto appendText = [&](QByteArray& out, const QByteArray& text) {
        appendNumber(out, quint32(text.size()));
        out.append(text);
    };
    // Reads a big-endian 32-bit number starting at `at`.
    const auto number = [](const QByteArray& in, qsizetype at) {
        return quint32(quint8(in[at])) << 24 | quint32(quint8(in[at + 1])) << 16 |
               quint32(quint8(in[at + 2])) << 8 | quint32(quint8(in[at + 3]));
    };
    // Advances libssh's own counter, so libssh never gives its next request this same id.
    const quint32 id = ++m_sftp->id_counter; // as libssh numbers its own requests
    // The body is the type, the id, then the extension name, old path and new path, each prefixed
    // with its length. With paths "a" and "b" that is 1+4+28+5+5 = 43 bytes, and 47 with the
    // leading length.
    QByteArray body(1, char(SSH_FXP_EXTENDED));
    appendNumber(body, id);
    appendText(body, kPosixRename);
    appendText(body, from);
    appendText(body, to);
    QByteArray packet;
    appendNumber(packet, quint32(body.size()));
    packet.append(body);
    // A write of fewer bytes than the packet counts as a failure.
    if (ssh_channel_write(m_sftp->channel, packet.constData(), quint32(packet.size())) != int(packet.size()))
        fail(QString::fromUtf8(from));

    // No limit of its own (-1): the stall watch of the calling operation gives up on a silent server.
    constexpr int kNoLimit = -1;
    // Reads until exactly `size` bytes have arrived. A zero or negative read gives up with false.
    const auto readExactly = [&](QByteArray& into, qsizetype size) {
        into.resize(size);
        for (qsizetype done = 0; done < size;) {
            const int n = ssh_channel_read_timeout(m_sftp->channel, into.data() + done, quint32(size - done),
                                                   0, kNoLimit);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    QByteArray header;
    QByteArray reply;
    // A status reply: type, id, code, message, language.
    const bool answered = readExactly(header, 4) && number(header, 0) >= 13 && number(header, 0) <= 65536 &&
                          readExactly(reply, number(header, 0)) && quint8(reply[0]) == SSH_FXP_STATUS &&
                          number(reply, 1) == id;
    if (!answered) {
        // The channel is out of step with libssh now: it cannot be used any further.
        const QString detail = QString::fromUtf8(ssh_get_error(m_ssh));
        const std::optional<SftpError> cut = interruption(QString::fromUtf8(to));
        // The detail and the interruption are taken before disconnect(), because both read the
        // sessions that disconnect() frees.
        disconnect();
        if (cut)
            throw *cut;
        throw SftpError(
            ErrorKind::ConnectionLost,
            QStringLiteral("Se ha perdido la conexión con el servidor %1 mientras se accedía a %2.")
                .arg(address(), QString::fromUtf8(to)),
            detail);
    }
    // The status code is the 32-bit number right after the type and id.
    status = int(number(reply, 5));
    return status == SSH_FX_OK;
#endif
}

void Session::remove(const QString& remote) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    if (sftp_unlink(m_sftp, remote.toUtf8().constData()) != 0)
        fail(remote);
}

void Session::rename(const QString& from, const QString& to) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    if (sftp_extension_supported(m_sftp, kPosixRename, "1")) {
        int status = SSH_FX_OK;
        if (!posixRename(from.toUtf8(), to.toUtf8(), status))
            failWith(status, from);
        return;
    }
    // A failure is reported against the source path.
    if (sftp_rename(m_sftp, from.toUtf8().constData(), to.toUtf8().constData()) != 0)
        fail(from);
}

// Returns true after creating the file with `contents`, and false when the name already existed.
// No existing file is ever written over.
bool Session::createExclusive(const QString& remote, const QByteArray& contents) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    const QByteArray path = remote.toUtf8();
    RemoteFile file;
    // OpenSSH answers an existing name with a plain failure: a look tells it from other failures. A
    // name that was there at the open and gone at the look was released meanwhile: try again.
    for (int attempt = 0; !file.handle; ++attempt) {
        file.handle = sftp_open(m_sftp, path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0640);
        if (file.handle)
            break;
        if (!isConnected())
            fail(remote);
        const int code = sftp_get_error(m_sftp);
        // A server that reports an existing name directly answers without a stat.
        if (code == SSH_FX_FILE_ALREADY_EXISTS)
            return false;
        // Any code other than a generic failure fails at once, and so does a generic failure on
        // the third attempt.
        if (code != SSH_FX_FAILURE || attempt == 2)
            failWith(code, remote);
        if (stat(remote))
            return false;
    }
    try {
        // Written in blocks of 192 KiB. Empty contents write nothing and leave an empty file.
        for (qsizetype done = 0; done < contents.size();) {
            const std::size_t n = std::min<std::size_t>(kWriteBlock, std::size_t(contents.size() - done));
            if (sftp_write(file.handle, contents.constData() + done, n) != ssize_t(n))
                fail(remote);
            done += qsizetype(n);
        }
        if (!file.close())
            fail(remote);
    } catch (...) {
        if (file.handle)
            file.close();
        // A partly written file is removed while the link allows, so the name is released again.
        if (isConnected())
            sftp_unlink(m_sftp, path.constData());
        throw;
    }
    return true;
}

std::optional<RemoteContents> Session::readSmallFile(const QString& remote, qint64 limit) {
    requireConnection();
    const StallWatch::Scope watched = watch();
    RemoteFile file;
    // A missing file gives nullopt, again only while the link is up.
    file.handle = sftp_open(m_sftp, remote.toUtf8().constData(), O_RDONLY, 0);
    if (!file.handle) {
        const int code = sftp_get_error(m_sftp);
        if (isConnected() && (code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH))
            return std::nullopt;
        fail(remote);
    }
    // The size comes from the opened handle, so it describes the file that is actually read.
    sftp_attributes attributes = sftp_fstat(file.handle);
    if (!attributes)
        fail(remote);
    RemoteContents contents;
    contents.entry = toEntry(*attributes, lastComponent(remote));
    sftp_attributes_free(attributes);
    if (contents.entry.isFolder)
        throw SftpError(ErrorKind::Protocol,
                        QStringLiteral("%1 es una carpeta en el servidor, no un fichero.").arg(remote));
    const auto tooLarge = [&] {
        return SftpError(
            ErrorKind::Protocol,
            QStringLiteral("El fichero %1 del servidor es mayor de lo esperado (más de %2 bytes).")
                .arg(remote)
                .arg(limit));
    };
    // A size reported above the limit is refused before anything is read.
    if (contents.entry.size > limit)
        throw tooLarge();
    // The buffer is one byte longer than the limit, capped at 64 KiB + 1. With a limit of 100 the
    // buffer holds 101 bytes, so a 101-byte file is caught in a single read.
    std::vector<char> buffer(std::size_t(std::min<qint64>(limit, kReadBlock)) + 1);
    for (;;) {
        const ssize_t n = sftp_read(file.handle, buffer.data(), buffer.size());
        if (n < 0)
            fail(remote);
        if (n == 0)
            break;
        m_stallWatch.progressed();
        contents.data.append(buffer.data(), qsizetype(n));
        // Checked against the bytes actually read as well, because the file can grow after the
        // fstat or report no size at all.
        if (contents.data.size() > limit)
            throw tooLarge();
    }
    if (!file.close())
        fail(remote);
    // The reported size is replaced by the count of bytes actually read.
    contents.entry.size = contents.data.size();
    return contents;
}

} // namespace tz::sftp
