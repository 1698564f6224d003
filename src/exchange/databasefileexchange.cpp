#include "exchange/databasefileexchange.h"

#include "platform/db/encrypteddatabase.h"
#include "platform/db/zippeddatabase.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <filesystem>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <system_error>

namespace tz::exchange {

namespace {

// Moves `from` over `to` in one step (both lie in the same folder).
void moveOver(const QString& from, const QString& to) {
    std::error_code failure;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                            failure);
    if (failure)
        throw Error(QStringLiteral("No se ha podido sustituir «%1»: %2")
                        .arg(QFileInfo(to).fileName(), sys::systemErrorText(failure.value())));
}

DatabaseSendOutcome sendOutcomeOf(LockOutcome outcome) {
    switch (outcome) {
    case LockOutcome::Busy:
        return DatabaseSendOutcome::Busy;
    case LockOutcome::NoConnection:
        return DatabaseSendOutcome::NoConnection;
    default:
        return DatabaseSendOutcome::Failed;
    }
}

DatabaseSend failedSend(DatabaseSendOutcome outcome, QString message) {
    DatabaseSend result;
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

// A copy kept aside is compared only when it is a regular file: a FIFO, a device or a link standing
// under that name is never opened (a FIFO's opening would wait for ever), and counts as another file.
bool sameContents(const QString& a, const QString& b) {
    QFile first(a), second(b);
    if (!sys::openRegularFile(first, QIODevice::ReadOnly) ||
        !sys::openRegularFile(second, QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd())
        if (first.read(1 << 16) != second.read(1 << 16))
            return false;
    return true;
}

// `stem` + `suffix`, or with "-2", "-3"... after the stem while anything else stands under that name
// (another copy, a link, a FIFO...): nothing kept aside is ever overwritten by another copy, and nothing
// standing there is followed or opened.
QString freeAsidePath(const QString& stem, const QString& suffix, const QString& placing) {
    for (int n = 1;; ++n) {
        const QString candidate = (n == 1 ? stem : stem + u'-' + QString::number(n)) + suffix;
        if (sys::entryKind(candidate) == sys::EntryKind::Missing || sameContents(candidate, placing))
            return candidate;
    }
}

// Moves `from` to `to`, copying when they lie on different disks.
void placeAt(const QString& from, const QString& to) {
    std::error_code failure;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                            failure);
    if (!failure)
        return;
    sys::copyFileAtomically(from, to);
    QFile::remove(from);
}

bool isOwnSend(const DatabaseSyncState& state, const ServerStamp& server) {
    return !state.sending.isEmpty() && server.sha256 == state.sending;
}

} // namespace

DatabaseFileExchange::DatabaseFileExchange(ExchangeLocation location, QString localDatabase, QString password,
                                           LockOwner owner, LockPolicy policy)
    : m_location(location), m_localDatabase(std::move(localDatabase)), m_password(std::move(password)),
      m_lock(std::move(location), std::move(owner), policy) {}

QString DatabaseFileExchange::fetchedPath() const {
    return m_localDatabase + QStringLiteral(".descarga");
}

QString DatabaseFileExchange::asidePath() const {
    return m_localDatabase + QStringLiteral(".servidor");
}

QString DatabaseFileExchange::replacedSpecialMessage() const {
    return QStringLiteral(
               "En lugar de «%1» había un archivo especial (una tubería con nombre, un socket o un "
               "dispositivo), que no guarda ningún trabajo: se ha sustituido por la copia del "
               "servidor sin abrirlo.")
        .arg(QDir::toNativeSeparators(m_localDatabase));
}

QString DatabaseFileExchange::replacedLinkMessage() const {
    return QStringLiteral("En lugar de «%1» había un enlace a otro archivo: se ha sustituido por la copia "
                          "del servidor, sin abrir ni cambiar el archivo al que apuntaba.")
        .arg(QDir::toNativeSeparators(m_localDatabase));
}

DatabaseFetch DatabaseFileExchange::fetch(sftp::Session& session, const sftp::Progress& progress) const {
    DatabaseFetch result;
    result.transfer = ExchangeTransfer::download(session, m_location, progress);
    if (result.transfer.outcome != TransferOutcome::Downloaded)
        return result;
    try {
        db::receiveDatabase(m_location.localFile(), m_password, fetchedPath());
        result.fetched = fetchedPath();
    } catch (const Error& error) {
        result.transfer.outcome = TransferOutcome::Failed;
        result.transfer.message =
            QStringLiteral("La copia de «%1» que hay en el servidor está dañada y no se puede leer: %2")
                .arg(m_location.fileName(), error.message());
    }
    return result;
}

DatabasePut DatabaseFileExchange::put(const DatabaseFetch& fetch, const Merge& merge) const {
    if (fetch.fetched.isEmpty())
        throw Error(QStringLiteral("No hay ninguna copia del servidor de «%1» descargada.")
                        .arg(m_location.fileName()));
    DatabasePut put;
    const QFileInfo local(m_localDatabase);
    const sys::EntryKind kind = sys::entryKind(m_localDatabase);
    if (kind == sys::EntryKind::Link || kind == sys::EntryKind::Special) {
        // A link, a FIFO, a socket or a device holds no work of this computer's and is never followed
        // or opened: it is replaced, and the file a link points to stays as it is.
        if (!QFile::remove(m_localDatabase)) {
            QFile::remove(fetch.fetched);
            throw Error(kind == sys::EntryKind::Link ? db::EncryptedDatabase::linkMessage(m_localDatabase)
                                                     : sys::specialFileMessage(m_localDatabase));
        }
        put.replacedLink = true;
        put.replaced = kind == sys::EntryKind::Link ? replacedLinkMessage() : replacedSpecialMessage();
        adopt(fetch);
        return put;
    }
    if (kind != sys::EntryKind::RegularFile) {
        adopt(fetch);
        return put;
    }
    DatabaseSyncState state;
    try {
        state = DatabaseSyncState::load(m_localDatabase, m_password);
    } catch (const Error&) {
        // What cannot be read here may still be someone's work: it stays, under another name, and
        // enciphered like the working file (an older version's plain file is taken over first).
        try {
            db::EncryptedDatabase::encipherPlainFiles(local.absolutePath(), {local.fileName()}, m_password);
            if (db::EncryptedDatabase::isPlain(m_localDatabase))
                throw Error(
                    QStringLiteral("No se ha podido cifrar la copia dañada de «%1».").arg(local.fileName()));
            put.damagedLocal =
                freeAsidePath(m_localDatabase + QStringLiteral(".danado"), {}, m_localDatabase);
            placeAt(m_localDatabase, put.damagedLocal);
        } catch (...) {
            QFile::remove(fetch.fetched);
            throw;
        }
        adopt(fetch);
        return put;
    }
    try {
        if (isOwnSend(state, fetch.transfer.stamp)) {
            state.inStepWith = fetch.transfer.stamp;
            state.sending.clear();
            state.save(m_localDatabase, m_password);
            QFile::remove(fetch.fetched);
            put.kind = DatabasePut::AlreadyHeld;
        } else if (!state.unsent) {
            adopt(fetch);
        } else if (merge) {
            merge(fetch.fetched);
            QFile::remove(fetch.fetched);
            // The server copy is in the local database now: the next send need not merge it again,
            // and what this computer changed is still to be sent.
            state.unsent = true;
            state.inStepWith = fetch.transfer.stamp;
            state.save(m_localDatabase, m_password);
            put.kind = DatabasePut::Merged;
        } else {
            put.asidePath = keepAside(fetch);
            put.kind = DatabasePut::KeptAside;
        }
    } catch (...) {
        QFile::remove(fetch.fetched);
        throw;
    }
    return put;
}

void DatabaseFileExchange::adopt(const DatabaseFetch& fetch) const {
    if (fetch.fetched.isEmpty())
        throw Error(QStringLiteral("No hay ninguna copia del servidor de «%1» descargada.")
                        .arg(m_location.fileName()));
    // The state goes in with the data, in one step: no moment in which the local database is the
    // server's copy with another computer's state.
    DatabaseSyncState{false, fetch.transfer.stamp, {}}.save(fetch.fetched, m_password);
    moveOver(fetch.fetched, m_localDatabase);
    QFile::remove(DatabaseSyncState::sideFileFor(m_localDatabase));
}

QString DatabaseFileExchange::keepAside(const DatabaseFetch& fetch) const {
    if (fetch.fetched.isEmpty())
        throw Error(QStringLiteral("No hay ninguna copia del servidor de «%1» descargada.")
                        .arg(m_location.fileName()));
    const QString aside = freeAsidePath(asidePath(), {}, fetch.fetched);
    moveOver(fetch.fetched, aside);
    return aside;
}

DatabaseSend DatabaseFileExchange::send(sftp::Session& session, const Merge& mergeServerCopy,
                                        const sftp::Progress& progress) const {
    return sendUnderLock(session, mergeServerCopy ? OnChange::Merge : OnChange::Stop, mergeServerCopy,
                         progress);
}

DatabaseSend DatabaseFileExchange::sendKeepingServerCopyAside(sftp::Session& session,
                                                              const sftp::Progress& progress) const {
    return sendUnderLock(session, OnChange::KeepAside, {}, progress);
}

DatabaseSend DatabaseFileExchange::sendUnderLock(sftp::Session& session, OnChange onChange,
                                                 const Merge& mergeServerCopy,
                                                 const sftp::Progress& progress) const {
    const LockResult lock = m_lock.acquire(session);
    if (!lock.acquired())
        return failedSend(sendOutcomeOf(lock.outcome), lock.message);
    DatabaseSend result;
    try {
        result = sendLocked(session, onChange, mergeServerCopy, progress);
    } catch (const Error& error) {
        result = failedSend(DatabaseSendOutcome::Failed, error.message());
    }
    QFile::remove(fetchedPath());
    const UnlockResult unlock = m_lock.release(session);
    if (result.outcome == DatabaseSendOutcome::Sent && unlock.outcome == UnlockOutcome::Failed)
        result.lockNotReleased = QStringLiteral(
            "No se ha podido retirar el bloqueo del archivo en el servidor: los demás equipos no podrán "
            "enviarlo durante unos minutos");
    return result;
}

DatabaseSend DatabaseFileExchange::sendLocked(sftp::Session& session, OnChange onChange,
                                              const Merge& mergeServerCopy,
                                              const sftp::Progress& progress) const {
    const QString name = m_location.fileName();
    // A FIFO, a socket, a device or a folder where the database should be is no database of this
    // computer's: nothing is sent, and the user is told what stands there.
    if (const sys::EntryKind kind = sys::entryKind(m_localDatabase);
        kind == sys::EntryKind::Special || kind == sys::EntryKind::Folder)
        throw Error(sys::specialFileMessage(m_localDatabase));
    DatabaseSyncState state = DatabaseSyncState::load(m_localDatabase, m_password);
    const TransferResult server = ExchangeTransfer::download(session, m_location, progress);
    if (!server.succeeded())
        return failedSend(server.outcome == TransferOutcome::NoConnection ? DatabaseSendOutcome::NoConnection
                                                                          : DatabaseSendOutcome::Failed,
                          QStringLiteral("No se ha podido comprobar la copia del servidor de «%1»: %2")
                              .arg(name, server.message));

    DatabaseSend result;
    if (server.outcome == TransferOutcome::Downloaded && isOwnSend(state, server.stamp)) {
        // This computer's own send, whose end was never recorded: nothing new on the server.
        state.inStepWith = server.stamp;
        state.sending.clear();
        state.save(m_localDatabase, m_password);
    } else if (server.outcome == TransferOutcome::Downloaded && server.stamp.changedSince(state.inStepWith)) {
        QString damage;
        try {
            db::receiveDatabase(m_location.localFile(), m_password, fetchedPath());
        } catch (const Error& error) {
            damage = error.message();
        }
        if (!damage.isEmpty()) {
            if (onChange != OnChange::KeepAside)
                return failedSend(
                    DatabaseSendOutcome::ServerDamaged,
                    QStringLiteral("La copia de «%1» que hay en el servidor está dañada y no se puede leer "
                                   "(%2). No se ha enviado nada: los cambios de este equipo se conservan, "
                                   "pendientes de envío.")
                        .arg(name, damage));
            result.keptAside = freeAsidePath(asidePath(), QStringLiteral(".zip"), m_location.localFile());
            result.keptAsideDamaged = true;
            placeAt(m_location.localFile(), result.keptAside);
        } else if (onChange == OnChange::KeepAside) {
            result.keptAside = freeAsidePath(asidePath(), {}, fetchedPath());
            moveOver(fetchedPath(), result.keptAside);
        } else if (onChange == OnChange::Merge) {
            mergeServerCopy(fetchedPath());
            QFile::remove(fetchedPath());
            // The local file now holds that copy too: a send that fails from here must not merge it again.
            state.unsent = true;
            state.inStepWith = server.stamp;
            state.save(m_localDatabase, m_password);
            result.merged = true;
        } else {
            return failedSend(
                DatabaseSendOutcome::ServerChanged,
                QStringLiteral("Otro equipo ha enviado «%1» al servidor después de que este equipo "
                               "lo descargara: no se ha enviado nada, para no perder su trabajo.")
                    .arg(name));
        }
    }

    db::packDatabase(m_localDatabase, m_location.localFile(), m_password);
    // Should the upload arrive without this computer hearing of it, the copy will be known as its own.
    state.sending = ExchangeTransfer::sha256Of(m_location.localFile());
    state.save(m_localDatabase, m_password);
    const TransferResult sent = ExchangeTransfer::upload(session, m_location, progress);
    if (sent.outcome != TransferOutcome::Uploaded) {
        DatabaseSend failed =
            failedSend(sent.outcome == TransferOutcome::NoConnection ? DatabaseSendOutcome::NoConnection
                                                                     : DatabaseSendOutcome::Failed,
                       QStringLiteral("No se ha podido enviar «%1» al servidor: %2").arg(name, sent.message));
        failed.merged = result.merged;
        failed.keptAside = result.keptAside;
        failed.keptAsideDamaged = result.keptAsideDamaged;
        return failed;
    }
    DatabaseSyncState{false, sent.stamp, {}}.save(m_localDatabase, m_password);
    result.outcome = DatabaseSendOutcome::Sent;
    result.stamp = sent.stamp;
    return result;
}

} // namespace tz::exchange
