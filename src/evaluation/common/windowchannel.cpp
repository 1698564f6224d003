/*
 * Carries one evaluation window's exchange file over the shared server connection. Download,
 * recheck and upload each copy the stored request, set its direction and hand it to the transfer
 * window. Lock and unlock run the file's server lock inside the connection. After a lock or unlock
 * that failed or lost the connection, the session is disconnected so that the next call starts
 * afresh; lock also shows the teacher a message for each failure except a cancelled one.
 */
#include "windowchannel.h"

#include "exchange/serverconnection.h"
#include "exchange/tfrmftpnotas.h"
#include "platform/sftp/sftperror.h"
#include "platform/ui/avisos.h"

namespace tz::evaluation {

using exchange::ExchangeLock;
using exchange::LockOutcome;
using exchange::LockResult;
using exchange::TransferRequest;
using exchange::TransferResult;
using exchange::TransferStatus;
using exchange::UnlockOutcome;
using exchange::UnlockResult;

namespace {

// The lock sits beside the file that the upload replaces.
exchange::ExchangeLocation uploadLocation(TransferRequest request) {
    // Setting the direction before asking for the location makes it the upload's, so the lock sits
    // where an upload writes, whatever direction the request arrived with.
    request.upload = true;
    return request.location();
}

} // namespace

// Both m_localFile and m_lock read m_request after it has been moved in, so they rely on it being
// initialised before them.
WindowChannel::WindowChannel(TransferRequest request, TransferStatus status,
                             exchange::ServerConnection& connection, exchange::LockOwner owner,
                             QWidget* parent, exchange::LockPolicy policy)
    : m_request(std::move(request)), m_status(std::move(status)), m_connection(connection), m_parent(parent),
      m_localFile(m_request.location().localFile()),
      m_lock(uploadLocation(m_request), std::move(owner), policy) {}

TransferResult WindowChannel::download() {
    TransferRequest request = m_request;
    request.upload = false;
    return Tfrmftpnotas::transfer(request, m_status, m_connection, m_parent);
}

TransferResult WindowChannel::recheck() {
    TransferRequest request = m_request;
    request.upload = false;
    // A default status reports nothing, so the check writes no status lines; only setConnected is
    // carried over.
    TransferStatus quiet;
    quiet.setConnected = m_status.setConnected;
    return Tfrmftpnotas::transfer(request, quiet, m_connection, m_parent);
}

TransferResult WindowChannel::upload() {
    TransferRequest request = m_request;
    request.upload = true;
    return Tfrmftpnotas::transfer(request, m_status, m_connection, m_parent);
}

LockResult WindowChannel::lock() {
    LockResult result;
    try {
        // As after a failed transfer, a connection in an unknown state is closed and the next call opens
        // a new one.
        result =
            m_connection
                .run([lock = m_lock](sftp::Session& session, const sftp::Progress& progress) {
                    const LockResult taken = lock.acquire(session, progress);
                    // Only NoConnection and Failed leave the session in doubt; any other outcome
                    // keeps it open for the next transfer.
                    if (taken.outcome == LockOutcome::NoConnection || taken.outcome == LockOutcome::Failed)
                        session.disconnect();
                    return QVariant::fromValue(taken);
                })
                .value<LockResult>();
    } catch (const sftp::SftpError& error) { // stopped before it began
        // The job never started, so this is a failure that keeps its error kind, which lets a
        // cancellation be told apart below.
        result.outcome = LockOutcome::Failed;
        result.message = error.message();
        result.errorKind = error.kind();
    } catch (const Error& error) { // incomplete settings
        // Incomplete settings are reported as no connection, so the teacher sees the connection
        // message and the status records it.
        result.outcome = LockOutcome::NoConnection;
        result.message = error.message();
    }
    if (result.outcome == LockOutcome::NoConnection) {
        Avisos::current().error(m_parent,
                                exchange::ServerConnection::failureMessage(result.message, result.errorKind));
        exchange::reportNoConnection(m_request, m_status);
    } else if (result.outcome == LockOutcome::Failed && result.errorKind != sftp::ErrorKind::Cancelled) {
        Avisos::current().error(m_parent, QStringLiteral("No se puede reservar el archivo %1 en el servidor "
                                                         "para guardarlo.\n\n%2")
                                              .arg(m_request.fileName, result.message));
    }
    return result;
}

UnlockResult WindowChannel::unlock() {
    try {
        return m_connection
            .run([lock = m_lock](sftp::Session& session, const sftp::Progress&) {
                const UnlockResult released = lock.release(session);
                // A failed release closes the session, as a failed lock does.
                if (released.outcome == UnlockOutcome::Failed)
                    session.disconnect();
                return QVariant::fromValue(released);
            })
            .value<UnlockResult>();
    } catch (const Error& error) {
        // An Error thrown by run becomes a failed release that carries its message; unlock shows
        // no dialog.
        return {UnlockOutcome::Failed, error.message()};
    }
}

QString WindowChannel::localFile() const {
    return m_localFile;
}

} // namespace tz::evaluation
