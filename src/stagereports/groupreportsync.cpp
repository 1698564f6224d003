#include "groupreportsync.h"

#include "groupreportfile.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <QFileInfo>

namespace tz::stagereports {

using exchange::DatabaseFetch;
using exchange::DatabaseSyncState;
using exchange::TransferOutcome;

GroupReportSync::GroupReportSync(const QString& centre, const QString& grupo, const QString& dataFolder,
                                 const QString& workFolder, const QString& password,
                                 exchange::LockOwner owner)
    : m_fileName(groupFileName(grupo)), m_localPath(groupFilePath(dataFolder, grupo)),
      m_location(centre, m_fileName, {}, workFolder),
      m_exchange(m_location, m_localPath, password, std::move(owner)) {}

QString GroupReportSync::programFolderCopy() const {
    return m_location.localFile();
}

bool GroupReportSync::hasUnsentEdits() const {
    return DatabaseSyncState::load(m_localPath).unsent;
}

void GroupReportSync::markEdited() const {
    DatabaseSyncState::markUnsent(m_localPath);
}

DatabaseFetch GroupReportSync::fetch(sftp::Session& session, const sftp::Progress& progress) const {
    // The server copy is unpacked beside the working file.
    try {
        sys::makeFolder(QFileInfo(m_localPath).absolutePath());
    } catch (const Error& error) {
        DatabaseFetch failed;
        failed.transfer.outcome = TransferOutcome::Failed;
        failed.transfer.message = error.message();
        return failed;
    }
    return m_exchange.fetch(session, progress);
}

GroupReportSync::Taken GroupReportSync::take(const DatabaseFetch& fetch) const {
    Taken taken;
    switch (fetch.transfer.outcome) {
    case TransferOutcome::Downloaded:
        break;
    case TransferOutcome::NotOnServer:
        taken.kind = Taken::NotOnServer;
        return taken;
    case TransferOutcome::NoConnection:
        taken.kind = Taken::NoConnection;
        taken.message = fetch.transfer.message;
        return taken;
    default:
        taken.kind = Taken::Failed;
        taken.message = fetch.transfer.message;
        return taken;
    }
    if (hasUnsentEdits()) {
        taken.kind = Taken::KeptAside;
        taken.asidePath = m_exchange.keepAside(fetch);
        taken.message = keptAsideMessage(taken.asidePath);
        return taken;
    }
    m_exchange.adopt(fetch);
    taken.kind = Taken::Adopted;
    return taken;
}

exchange::DatabaseSend GroupReportSync::send(sftp::Session& session, const sftp::Progress& progress) const {
    return m_exchange.send(session, {}, progress);
}

exchange::DatabaseSend GroupReportSync::sendKeepingServerCopyAside(sftp::Session& session,
                                                                   const sftp::Progress& progress) const {
    const QString aside = asidePath();
    return m_exchange.send(
        session, [&aside](const QString& serverCopy) { sys::copyFileAtomically(serverCopy, aside); },
        progress);
}

QString GroupReportSync::asidePath() const {
    return m_exchange.asidePath();
}

QString GroupReportSync::sendAnywayQuestion(const QString& asidePath) {
    return QStringLiteral(
               "El informe del grupo ha cambiado en el servidor desde que este equipo lo descargó.\n\n"
               "¿Desea enviar de todos modos el informe de este equipo? La copia del servidor que "
               "sustituye se guardará aparte en este equipo, en:\n%1")
        .arg(asidePath);
}

QString GroupReportSync::serverChangedMessage() {
    return QStringLiteral(
        "El informe del grupo ha cambiado en el servidor desde que este equipo lo descargó, "
        "así que no se ha enviado nada para no borrar el trabajo de otro docente. "
        "Sus cambios se conservan en este equipo, pendientes de envío.");
}

QString GroupReportSync::keptAsideMessage(const QString& asidePath) {
    return QStringLiteral("Este equipo tiene cambios del informe que aún no se han enviado al servidor, así "
                          "que se conservan y no se sustituyen por la copia del servidor. La copia del "
                          "servidor se ha guardado aparte en:\n%1")
        .arg(asidePath);
}

} // namespace tz::stagereports
