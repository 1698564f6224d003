/*
 * Wraps a DatabaseFileExchange bound to one group's server file, work folder, local file, password
 * and lock owner. recupera fetches the server copy and, through put, either adopts it or merges it
 * into the local file with mezclaPlanes. envia sends with the same merge callback, while
 * enviaApartandoServidor sends without one. The static recuperaCursoAnterior builds its own
 * exchange and only downloads a former year's file to a fixed destination. Each path maps the
 * exchange's outcomes onto PlanFetch or returns the DatabaseSend as it is.
 */
#include "planfilesync.h"

#include "planmerge.h"
#include "platform/sys/error.h"

#include <QFile>
#include <QFileInfo>

namespace tz::supportplans {

using tz::exchange::DatabaseSyncState;
using tz::exchange::TransferOutcome;

PlanFileSync::PlanFileSync(const QString& centre, const QString& fileName, const QString& workFolder,
                           QString localDatabase, QString password, tz::exchange::LockOwner owner)
    : m_exchange(tz::exchange::ExchangeLocation(centre, fileName, {}, workFolder), localDatabase, password,
                 std::move(owner)),
      m_localDatabase(std::move(localDatabase)), m_password(std::move(password)) {}

PlanFetch PlanFileSync::recupera(tz::sftp::Session& session, const tz::sftp::Progress& progress) const {
    const tz::exchange::DatabaseFetch fetched = m_exchange.fetch(session, progress);
    // Only a downloaded copy goes on to be put in place. Every other transfer outcome returns
    // before put, and any outcome not named here becomes Failed with the transfer's message.
    switch (fetched.transfer.outcome) {
    case TransferOutcome::Downloaded:
        break;
    case TransferOutcome::NotOnServer:
        return {PlanFetchOutcome::NotOnServer, {}, {}};
    case TransferOutcome::NoConnection:
        return {PlanFetchOutcome::NoConnection, fetched.transfer.message, {}};
    default:
        return {PlanFetchOutcome::Failed, fetched.transfer.message, {}};
    }
    try {
        // The merge callback captures this string by reference. It is called inside put, while the
        // string is still in scope.
        const QString local = m_localDatabase;
        const tz::exchange::DatabasePut put =
            m_exchange.put(fetched, [&local](const QString& copy) { mezclaPlanes(local, copy); });
        // A Merged put is reported as MergedUnsent. Every other kind is reported as Adopted, and a
        // kept-aside damaged local file passes through as localDanado.
        PlanFetch result{put.kind == tz::exchange::DatabasePut::Merged ? PlanFetchOutcome::MergedUnsent
                                                                       : PlanFetchOutcome::Adopted,
                         {},
                         put.damagedLocal};
        // The replacement notice is filled only when put reports a replaced link; otherwise
        // enlaceSustituido stays empty and the caller shows nothing.
        if (put.replacedLink)
            result.enlaceSustituido = put.replaced;
        return result;
    } catch (const tz::Error& e) {
        return {PlanFetchOutcome::Failed, e.message(), {}};
    }
}

tz::exchange::DatabaseSend PlanFileSync::envia(tz::sftp::Session& session,
                                               const tz::sftp::Progress& progress) const {
    const QString local = m_localDatabase;
    // send calls this callback with the path of a fetched server copy, merging that copy into the
    // local file before the upload.
    return m_exchange.send(
        session, [local](const QString& fetchedDatabase) { mezclaPlanes(local, fetchedDatabase); }, progress);
}

tz::exchange::DatabaseSend PlanFileSync::enviaApartandoServidor(tz::sftp::Session& session,
                                                                const tz::sftp::Progress& progress) const {
    return m_exchange.sendKeepingServerCopyAside(session, progress);
}

PlanFetch PlanFileSync::recuperaCursoAnterior(tz::sftp::Session& session, const QString& centre,
                                              const QString& fileName, const QString& workFolder,
                                              const QString& destino, const QString& password) {
    // An existing destination counts as already fetched. Adopted is returned without touching the
    // server, so a given path is downloaded at most once.
    if (QFileInfo(destino).isFile())
        return {PlanFetchOutcome::Adopted, {}, {}};
    const tz::exchange::DatabaseFileExchange exchange(
        tz::exchange::ExchangeLocation(centre, fileName, {}, workFolder), destino, password, {});
    const tz::exchange::DatabaseFetch fetched = exchange.fetch(session);
    switch (fetched.transfer.outcome) {
    case TransferOutcome::Downloaded:
        // The download is moved onto destino. If the rename fails, the fetched copy is removed so
        // it does not linger in the work folder, and the save error is returned.
        if (!QFile::rename(fetched.fetched, destino)) {
            QFile::remove(fetched.fetched);
            return {PlanFetchOutcome::Failed,
                    QStringLiteral("No se puede guardar el archivo %1.").arg(destino),
                    {}};
        }
        return {PlanFetchOutcome::Adopted, {}, {}};
    case TransferOutcome::NotOnServer:
        return {PlanFetchOutcome::NotOnServer, {}, {}};
    case TransferOutcome::NoConnection:
        return {PlanFetchOutcome::NoConnection, fetched.transfer.message, {}};
    default:
        return {PlanFetchOutcome::Failed, fetched.transfer.message, {}};
    }
}

bool PlanFileSync::sinEnviar() const {
    // Reads the state stored in the local file on every call; nothing is cached in this object.
    return DatabaseSyncState::load(m_localDatabase, m_password).unsent;
}

} // namespace tz::supportplans
