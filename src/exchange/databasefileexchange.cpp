#include "exchange/databasefileexchange.h"

#include "platform/db/zippeddatabase.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <filesystem>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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

} // namespace

QString DatabaseSyncState::fileFor(const QString& databasePath) {
    return databasePath + QStringLiteral(".sync");
}

DatabaseSyncState DatabaseSyncState::load(const QString& databasePath) {
    QFile file(fileFor(databasePath));
    DatabaseSyncState state;
    if (!file.open(QIODevice::ReadOnly))
        return state;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    state.unsent = json.value(QStringLiteral("unsent")).toBool();
    if (json.contains(QStringLiteral("size"))) {
        state.inStepWith.size = json.value(QStringLiteral("size")).toInteger(-1);
        state.inStepWith.modified =
            QDateTime::fromMSecsSinceEpoch(json.value(QStringLiteral("modified")).toInteger(), Qt::UTC);
        state.inStepWith.sha256 =
            QByteArray::fromHex(json.value(QStringLiteral("sha256")).toString().toLatin1());
    }
    return state;
}

void DatabaseSyncState::save(const QString& databasePath) const {
    QJsonObject json{{QStringLiteral("unsent"), unsent}};
    if (inStepWith.isKnown()) {
        json.insert(QStringLiteral("size"), inStepWith.size);
        json.insert(QStringLiteral("modified"), inStepWith.modified.toMSecsSinceEpoch());
        json.insert(QStringLiteral("sha256"), QString::fromLatin1(inStepWith.sha256.toHex()));
    }
    sys::writeFileAtomically(fileFor(databasePath), QJsonDocument(json).toJson(QJsonDocument::Compact));
}

void DatabaseSyncState::markUnsent(const QString& databasePath) {
    DatabaseSyncState state = load(databasePath);
    if (state.unsent)
        return;
    state.unsent = true;
    state.save(databasePath);
}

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

DatabaseFetch DatabaseFileExchange::fetch(sftp::Session& session, const sftp::Progress& progress) const {
    DatabaseFetch result;
    result.transfer = ExchangeTransfer::download(session, m_location, progress);
    if (result.transfer.outcome != TransferOutcome::Downloaded)
        return result;
    try {
        db::unpackDatabase(m_location.localFile(), m_password, fetchedPath());
        result.fetched = fetchedPath();
    } catch (const Error& error) {
        result.transfer.outcome = TransferOutcome::Failed;
        result.transfer.message = error.message();
    }
    return result;
}

void DatabaseFileExchange::adopt(const DatabaseFetch& fetch) const {
    if (fetch.fetched.isEmpty())
        throw Error(QStringLiteral("No hay ninguna copia del servidor de «%1» descargada.")
                        .arg(m_location.fileName()));
    moveOver(fetch.fetched, m_localDatabase);
    DatabaseSyncState{false, fetch.transfer.stamp}.save(m_localDatabase);
}

QString DatabaseFileExchange::keepAside(const DatabaseFetch& fetch) const {
    if (fetch.fetched.isEmpty())
        throw Error(QStringLiteral("No hay ninguna copia del servidor de «%1» descargada.")
                        .arg(m_location.fileName()));
    moveOver(fetch.fetched, asidePath());
    return asidePath();
}

DatabaseSend DatabaseFileExchange::send(sftp::Session& session, const Merge& mergeServerCopy,
                                        const sftp::Progress& progress) const {
    const LockResult lock = m_lock.acquire(session);
    if (!lock.acquired())
        return failedSend(sendOutcomeOf(lock.outcome), lock.message);
    DatabaseSend result;
    try {
        result = sendLocked(session, mergeServerCopy, progress);
    } catch (const Error& error) {
        result = failedSend(DatabaseSendOutcome::Failed, error.message());
    }
    const UnlockResult unlock = m_lock.release(session);
    if (result.outcome == DatabaseSendOutcome::Sent && unlock.outcome == UnlockOutcome::Failed)
        result.lockNotReleased = QStringLiteral(
            "No se ha podido retirar el bloqueo del archivo en el servidor: los demás equipos no podrán "
            "enviarlo durante unos minutos");
    return result;
}

DatabaseSend DatabaseFileExchange::sendLocked(sftp::Session& session, const Merge& mergeServerCopy,
                                              const sftp::Progress& progress) const {
    const QString name = m_location.fileName();
    DatabaseSyncState state = DatabaseSyncState::load(m_localDatabase);
    const TransferResult server = ExchangeTransfer::download(session, m_location, progress);
    if (!server.succeeded())
        return failedSend(server.outcome == TransferOutcome::NoConnection ? DatabaseSendOutcome::NoConnection
                                                                          : DatabaseSendOutcome::Failed,
                          QStringLiteral("No se ha podido comprobar la copia del servidor de «%1»: %2")
                              .arg(name, server.message));

    DatabaseSend result;
    if (server.outcome == TransferOutcome::Downloaded && server.stamp.changedSince(state.inStepWith)) {
        if (!mergeServerCopy)
            return failedSend(
                DatabaseSendOutcome::ServerChanged,
                QStringLiteral("Otro equipo ha enviado «%1» al servidor después de que este equipo "
                               "lo descargara: no se ha enviado nada, para no perder su trabajo.")
                    .arg(name));
        db::unpackDatabase(m_location.localFile(), m_password, fetchedPath());
        mergeServerCopy(fetchedPath());
        QFile::remove(fetchedPath());
        // The local file now holds that copy too: a send that fails from here must not merge it again.
        state = {true, server.stamp};
        state.save(m_localDatabase);
        result.merged = true;
    }

    db::packDatabase(m_localDatabase, m_location.localFile(), m_password);
    const TransferResult sent = ExchangeTransfer::upload(session, m_location, progress);
    if (sent.outcome != TransferOutcome::Uploaded) {
        DatabaseSend failed =
            failedSend(sent.outcome == TransferOutcome::NoConnection ? DatabaseSendOutcome::NoConnection
                                                                     : DatabaseSendOutcome::Failed,
                       QStringLiteral("No se ha podido enviar «%1» al servidor: %2").arg(name, sent.message));
        failed.merged = result.merged;
        return failed;
    }
    DatabaseSyncState{false, sent.stamp}.save(m_localDatabase);
    result.outcome = DatabaseSendOutcome::Sent;
    result.stamp = sent.stamp;
    return result;
}

} // namespace tz::exchange
