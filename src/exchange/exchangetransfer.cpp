/*
 * Moves one exchange file between its local copy and the server over an sftp::Session, and reports
 * each move as a TransferResult instead of throwing. Each public transfer calls connectFirst
 * first. It then does its work inside a try block, where failure turns any tz::Error into a
 * result. A download lists the server folder before fetching, so its result carries the listing
 * even when the fetch fails. Stamps pair the server's modification time and size with a local
 * SHA-256, so callers can tell later whether the server file changed.
 */
#include "exchangetransfer.h"

#include "platform/sftp/sftperror.h"
#include "platform/sys/error.h"

#include <QCryptographicHash>
#include <QFile>

namespace tz::exchange {

using sftp::ErrorKind;
using sftp::SftpError;

namespace {

TransferResult failure(TransferOutcome outcome, const Error& error) {
    TransferResult result;
    result.outcome = outcome;
    result.message = error.message();
    // The dynamic_cast leaves errorKind empty for errors that are not SFTP errors, such as local
    // file faults.
    if (const auto* sftpError = dynamic_cast<const SftpError*>(&error))
        result.errorKind = sftpError->kind();
    return result;
}

// Connects when needed; a failure other than a cancel is "no connection".
std::optional<TransferResult> connectFirst(sftp::Session& session) {
    try {
        session.connect();
        return std::nullopt;
    } catch (const SftpError& error) {
        // A cancel is reported as Failed, so it is not shown as a missing connection.
        return failure(error.kind() == ErrorKind::Cancelled ? TransferOutcome::Failed
                                                            : TransferOutcome::NoConnection,
                       error);
    } catch (const Error& error) {
        return failure(TransferOutcome::NoConnection, error);
    }
}

// Only a NotFound listing leads to folder creation, and any other SFTP error propagates to the
// caller's catch. Folders are created from the exchange folder down, because ensureFolder needs
// the parent to exist. The listing is then tried once more.
QList<sftp::Entry> listCreatingFolders(sftp::Session& session, const ExchangeLocation& location) {
    try {
        return session.listFolder(location.serverFolder());
    } catch (const SftpError& error) {
        if (error.kind() != ErrorKind::NotFound)
            throw;
    }
    ExchangeTransfer::ensureFolder(session, location.exchangeFolder());
    if (!location.area().isEmpty()) {
        ExchangeTransfer::ensureFolder(session, location.areasFolder());
        ExchangeTransfer::ensureFolder(session, location.serverFolder());
    }
    return session.listFolder(location.serverFolder());
}

} // namespace

bool ServerStamp::changedSince(const ServerStamp& earlier) const {
    if (!isKnown())
        return false;
    if (!earlier.isKnown())
        return true;
    if (modified != earlier.modified || size != earlier.size)
        return true;
    // Hashes are compared only when both stamps carry one. A stamp from check has no hash, so it
    // can only differ from a download stamp by time or size.
    return !sha256.isEmpty() && !earlier.sha256.isEmpty() && sha256 != earlier.sha256;
}

QString ServerStamp::toString() const {
    if (!isKnown())
        return QStringLiteral("sin archivo");
    return QStringLiteral("%1 UTC, %2 bytes")
        .arg(modified.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(size);
}

QByteArray ExchangeTransfer::sha256Of(const QString& localPath) {
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error part way through yields an empty hash, not the hash of partial contents.
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

void ExchangeTransfer::ensureFolder(sftp::Session& session, const QString& path) {
    session.makeFolder(path);
}

TransferResult ExchangeTransfer::download(sftp::Session& session, const ExchangeLocation& location,
                                          const sftp::Progress& progress) {
    try {
        // Errors raised outside downloadTo's own try block, including while the local path is
        // built, become Failed here.
        return downloadTo(session, location, location.localFile(), progress);
    } catch (const Error& error) {
        return failure(TransferOutcome::Failed, error);
    }
}

TransferResult ExchangeTransfer::downloadTo(sftp::Session& session, const ExchangeLocation& location,
                                            const QString& localPath, const sftp::Progress& progress) {
    if (auto refused = connectFirst(session))
        return *refused;
    TransferResult result;
    try {
        const QList<sftp::Entry> entries = listCreatingFolders(session, location);
        std::optional<sftp::Entry> found;
        for (const sftp::Entry& entry : entries) {
            if (entry.isFolder || entry.isLink)
                continue;
            // Every plain file is listed, not only the one sought.
            result.listed.append(entry.name);
            if (entry.name == location.fileName())
                found = entry;
        }
        if (!found) {
            result.outcome = TransferOutcome::NotOnServer;
            return result;
        }
        session.download(location.serverFile(), localPath, progress);
        result.outcome = TransferOutcome::Downloaded;
        // The time and size come from the listing, and the hash from the file as written locally.
        result.stamp = {found->modified, found->size, sha256Of(localPath)};
        return result;
    } catch (const Error& error) {
        TransferResult failed = failure(TransferOutcome::Failed, error);
        // Names listed before the fault are kept in the failed result.
        failed.listed = result.listed;
        return failed;
    }
}

TransferResult ExchangeTransfer::upload(sftp::Session& session, const ExchangeLocation& location,
                                        const sftp::Progress& progress) {
    if (auto refused = connectFirst(session))
        return *refused;
    try {
        // The exchange folder is not created here. Only the area folders are ensured, parent
        // first.
        if (!location.area().isEmpty()) {
            ensureFolder(session, location.areasFolder());
            ensureFolder(session, location.serverFolder());
        }
        const QString local = location.localFile();
        session.upload(local, location.serverFile(), progress);
        TransferResult result;
        result.outcome = TransferOutcome::Uploaded;
        // If stat returns nothing after the upload, the result is still Uploaded but its stamp
        // stays unknown.
        if (const std::optional<sftp::Entry> sent = session.stat(location.serverFile()))
            result.stamp = {sent->modified, sent->size, sha256Of(local)};
        return result;
    } catch (const Error& error) {
        return failure(TransferOutcome::Failed, error);
    }
}

TransferResult ExchangeTransfer::check(sftp::Session& session, const ExchangeLocation& location) {
    if (auto refused = connectFirst(session))
        return *refused;
    TransferResult result;
    try {
        const std::optional<sftp::Entry> entry = session.stat(location.serverFile());
        // A folder or a zero-byte file of that name counts as NotOnServer. The Found stamp carries
        // no hash.
        if (entry && !entry->isFolder && entry->size > 0) {
            result.outcome = TransferOutcome::Found;
            result.stamp = {entry->modified, entry->size, {}};
        } else {
            result.outcome = TransferOutcome::NotOnServer;
        }
        return result;
    } catch (const Error& error) {
        return failure(TransferOutcome::Failed, error);
    }
}

} // namespace tz::exchange
