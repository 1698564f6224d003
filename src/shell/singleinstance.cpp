/*
 * Lets only one copy run per executable path. acquire takes a lock file named from a digest of the
 * path, then listens on a local socket of the same name. A later copy that meets the held lock
 * sends one message to that socket and reports AnotherCopyRuns. Every failure passes through fail,
 * so an Unavailable copy holds neither lock nor server.
 */
#include "singleinstance.h"

#include "platform/sys/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

QString nameFor(const QString& executablePath) {
    // Symbolic links resolve to one name; when resolution fails, as for a missing file, the path
    // as given is hashed instead.
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash(
        (canonical.isEmpty() ? executablePath : canonical).toUtf8(), QCryptographicHash::Sha256);
    // The first 24 hex digits, 96 bits of the digest, keep the lock and socket names short.
    return QStringLiteral("tizanova-") + QString::fromLatin1(digest.toHex().left(24));
}

QString defaultLockFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

} // namespace

SingleInstance::SingleInstance(const QString& executablePath, const QString& lockFolder, QObject* parent)
    : QObject(parent), m_name(nameFor(executablePath)),
      m_folder(lockFolder.isEmpty() ? defaultLockFolder() : lockFolder) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

SingleInstance::Outcome SingleInstance::acquire() {
    const QString folder = QDir::toNativeSeparators(m_folder);
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("no se puede crear la carpeta %1.").arg(folder));
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).absoluteFilePath(m_name + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0); // only a lock whose process is gone is stale
    // Waits up to 100 ms for a lock held by another process before giving up.
    if (!m_lock->tryLock(100)) {
        switch (m_lock->error()) {
        case QLockFile::LockFailedError:
            m_lock.reset();
            // The lock object is dropped so this copy holds nothing; the outcome is
            // AnotherCopyRuns even when the running copy could not be reached.
            notifyRunningCopy();
            return Outcome::AnotherCopyRuns;
        case QLockFile::PermissionError:
            return fail(QStringLiteral("no hay permiso para crear archivos en la carpeta %1.").arg(folder));
        case QLockFile::NoError:
        case QLockFile::UnknownError:
            break;
        }
        return fail(QStringLiteral("no se puede crear el archivo de bloqueo en la carpeta %1.").arg(folder));
    }
    // The lock is ours, so no other copy listens: a socket left by a crashed copy goes.
    const QString socket = socketPath();
    if (!QLocalServer::removeServer(socket))
        return fail(QStringLiteral("no se puede borrar %1, que ocupa el lugar del canal de aviso.")
                        .arg(QDir::toNativeSeparators(socket)));
    m_server = new QLocalServer(this);
    // Only the same user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Each pending connection raises one request; its bytes are never read, and it deletes
        // itself once the other side disconnects.
        while (QLocalSocket* connection = m_server->nextPendingConnection()) {
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            Q_EMIT activationRequested();
        }
    });
    if (!m_server->listen(socket))
        return fail(
            QStringLiteral("no se puede abrir el canal de aviso %1 (%2).")
                .arg(QDir::toNativeSeparators(socket), tz::sys::systemFailure(m_server->errorString())));
    return Outcome::Acquired;
}

SingleInstance::Outcome SingleInstance::fail(const QString& reason) {
    delete m_server;
    m_server = nullptr;
    // Destroying the lock object releases the lock if it was held.
    m_lock.reset();
    m_failure = QStringLiteral("No se puede comprobar si el programa ya está abierto: ") + reason;
    return Outcome::Unavailable;
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).absoluteFilePath(m_name + QStringLiteral(".socket"));
}

bool SingleInstance::notifyRunningCopy() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // Gives up after two seconds without a connection; a write that does not finish within one
    // second still counts as sent.
    if (!socket.waitForConnected(2000))
        return false;
    socket.write("activar");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}
