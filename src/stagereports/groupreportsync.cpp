/*
 * Ties one group's report file to the school's server folder by handing the work to an
 * exchange::DatabaseFileExchange built over an ExchangeLocation for the group's file name. The
 * constructor derives that name and the working path from the group code, so a bad code throws
 * before any transfer object exists. fetch() makes the working folder and downloads. take() turns
 * the download outcome and the exchange's put result into a Taken for the caller. send() and
 * sendKeepingServerCopyAside() pass straight to the exchange, and the static functions only build
 * the Spanish texts shown at each outcome.
 */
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

// Members initialise in declaration order: m_fileName and m_localPath come before m_location and
// m_exchange, so those two see filled strings. Reordering the fields in the header would hand them
// empty ones.
GroupReportSync::GroupReportSync(const QString& centre, const QString& grupo, const QString& dataFolder,
                                 const QString& workFolder, const QString& password,
                                 exchange::LockOwner owner)
    : m_fileName(groupFileName(grupo)), m_localPath(groupFilePath(dataFolder, grupo)), m_password(password),
      m_location(centre, m_fileName, {}, workFolder),
      m_exchange(m_location, m_localPath, password, std::move(owner)) {}

QString GroupReportSync::programFolderCopy() const {
    return m_location.localFile();
}

bool GroupReportSync::hasUnsentEdits() const {
    // Loads the unsent flag from the working file itself, with the file's password, on every call.
    // The answer therefore follows edits made after construction.
    return DatabaseSyncState::load(m_localPath, m_password).unsent;
}

QString GroupReportSync::folder() const {
    return QFileInfo(m_localPath).absolutePath();
}

DatabaseFetch GroupReportSync::fetch(sftp::Session& session, const sftp::Progress& progress) const {
    // The server copy is unpacked beside the working file.
    try {
        // On a group's first use the folder may not exist. A failure to make it comes back as a
        // Failed transfer carrying the error's message rather than as an exception, so callers
        // handle it the same way as a failed download.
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
    // Only a completed download goes on to the put. Every other outcome returns at once and leaves
    // the working file untouched.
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
    // Any other outcome, including the Failed that fetch() builds when the folder cannot be made,
    // reports the transfer's message.
    default:
        taken.kind = Taken::Failed;
        taken.message = fetch.transfer.message;
        return taken;
    }
    // The exchange decides whether to adopt the server copy, recognise it as this computer's own
    // last send, or keep it aside because the working file has unsent edits.
    const exchange::DatabasePut put = m_exchange.put(fetch);
    taken.damagedLocal = put.damagedLocal;
    // The put's `replaced` text is passed on only when the put says a link stood in the working
    // file's place.
    if (put.replacedLink)
        taken.replacedLink = put.replaced;
    switch (put.kind) {
    case exchange::DatabasePut::Adopted:
    case exchange::DatabasePut::Merged: // never asked for: the report file is not merged
        taken.kind = Taken::Adopted;
        break;
    case exchange::DatabasePut::AlreadyHeld:
        taken.kind = Taken::AlreadyHeld;
        break;
    // The path and the explanation are both set, so a caller can show the message or use the path
    // on its own.
    case exchange::DatabasePut::KeptAside:
        taken.kind = Taken::KeptAside;
        taken.asidePath = put.asidePath;
        taken.message = keptAsideMessage(put.asidePath);
        break;
    }
    return taken;
}

exchange::DatabaseSend GroupReportSync::send(sftp::Session& session, const sftp::Progress& progress) const {
    return m_exchange.send(session, {}, progress);
}

exchange::DatabaseSend GroupReportSync::sendKeepingServerCopyAside(sftp::Session& session,
                                                                   const sftp::Progress& progress) const {
    return m_exchange.sendKeepingServerCopyAside(session, progress);
}

QString GroupReportSync::asidePath() const {
    return m_exchange.asidePath();
}

// Each message with a %1 fills it through arg() with the folder or path it is given; the texts are
// in Spanish because they go straight to the user.
QString GroupReportSync::sendAnywayQuestion(const QString& folder) {
    return QStringLiteral(
               "El informe del grupo ha cambiado en el servidor desde que este equipo lo descargó.\n\n"
               "¿Desea enviar de todos modos el informe de este equipo? La copia del servidor que "
               "sustituye se guardará aparte en este equipo, en la carpeta:\n%1")
        .arg(folder);
}

QString GroupReportSync::sendOverDamagedQuestion(const QString& folder) {
    return QStringLiteral("La copia del informe del grupo que hay en el servidor está dañada y no se puede "
                          "leer.\n\n¿Desea enviar en su lugar el informe de este equipo? La copia dañada se "
                          "guardará aparte en este equipo, tal como está en el servidor, en la carpeta:\n%1")
        .arg(folder);
}

// `damaged` only chooses between two texts that differ in calling the replaced server copy
// damaged.
QString GroupReportSync::replacedCopyKeptMessage(const QString& asidePath, bool damaged) {
    return (damaged ? QStringLiteral("La copia dañada del servidor que se ha sustituido se ha guardado "
                                     "aparte en:\n%1")
                    : QStringLiteral("La copia del servidor que se ha sustituido se ha guardado aparte "
                                     "en:\n%1"))
        .arg(asidePath);
}

QString GroupReportSync::damagedLocalMessage(const QString& path) {
    return QStringLiteral("El informe de este equipo no se podía leer: se ha guardado aparte en:\n%1\n"
                          "y se trabaja con la copia del servidor.")
        .arg(path);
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
