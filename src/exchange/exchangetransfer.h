#pragma once

#include "exchange/exchangepaths.h"
#include "platform/sftp/session.h"

#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// What the program knows of one state of a server file: its full modification time (UTC, to the
// second, as the server reports it), its size and the SHA-256 of its contents. Unknown (size -1)
// when the server had no such file.
struct ServerStamp {
    QDateTime modified;
    qint64 size = -1;
    QByteArray sha256;

    bool isKnown() const { return size >= 0; }
    // True when the server file is not the one this stamp describes: it appeared, or its
    // modification time, size or contents differ. A file that has since disappeared brings nothing
    // new and counts as unchanged.
    bool changedSince(const ServerStamp& earlier) const;
    // For status lines and logs: "2024-03-05 10:11:12 UTC, 1234 bytes".
    QString toString() const;

    friend bool operator==(const ServerStamp&, const ServerStamp&) = default;
};

enum class TransferOutcome {
    Downloaded,   // the server copy is now the local file
    NotOnServer,  // the folder holds no file of that name (the local file is untouched)
    Uploaded,     // the local file now replaces the server copy
    Found,        // a presence check found the file with data in it
    NoConnection, // connecting failed; nothing was transferred
    Failed,       // the transfer failed; the file it was to replace is as it was
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Failed;
    // Downloaded: the copy fetched. Uploaded: the copy now on the server. Found: the file checked.
    ServerStamp stamp;
    // The names of the files in the server folder, in server order (downloads only).
    QStringList listed;
    // NoConnection and Failed: why, in the user's words, and the kind of fault.
    QString message;
    std::optional<sftp::ErrorKind> errorKind;

    bool succeeded() const {
        return outcome == TransferOutcome::Downloaded || outcome == TransferOutcome::NotOnServer ||
               outcome == TransferOutcome::Uploaded || outcome == TransferOutcome::Found;
    }
};

// One exchange file moved between the work folder and the school's exchange folder on the server,
// whole or not at all, with a typed outcome and the server file's stamp. Widget-free and confined to
// the calling thread: a window runs these in the background (ServerConnection). Each connects
// first when needed and never throws: faults come back in the result.
class ExchangeTransfer {
public:
    // Lists the file's server folder (creating the exchange folder, "areas" and the area's folder
    // when missing) and, when it holds a file of exactly that name, fetches it over the local file.
    // Folders and links of that name do not count.
    static TransferResult download(sftp::Session& session, const ExchangeLocation& location,
                                   const sftp::Progress& progress = {});
    // Fetches the file into `localPath` instead of the location's local file.
    static TransferResult downloadTo(sftp::Session& session, const ExchangeLocation& location,
                                     const QString& localPath, const sftp::Progress& progress = {});
    // Sends the local file to the server folder, replacing the server copy once complete. For an area
    // file "areas" and the area's folder are created when missing; the exchange folder never is.
    static TransferResult upload(sftp::Session& session, const ExchangeLocation& location,
                                 const sftp::Progress& progress = {});
    // Found when the server folder holds the file with a size above 0; NotOnServer when it does not,
    // or holds it empty.
    static TransferResult check(sftp::Session& session, const ExchangeLocation& location);

    // Creates one server folder when it does not exist yet (its parent must). Throws
    // sftp::SftpError.
    static void ensureFolder(sftp::Session& session, const QString& path);

    // The SHA-256 of a local file; empty when it cannot be read.
    static QByteArray sha256Of(const QString& localPath);
};

} // namespace tz::exchange

Q_DECLARE_METATYPE(tz::exchange::TransferResult)
