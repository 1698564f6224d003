#pragma once

#include "exchange/databasesyncstate.h"
#include "exchange/exchangelock.h"
#include "exchange/exchangepaths.h"
#include "exchange/exchangetransfer.h"
#include "platform/sftp/session.h"

#include <functional>
#include <QString>

namespace tz::exchange {

struct DatabaseFetch {
    TransferResult transfer; // Downloaded, NotOnServer, NoConnection or Failed
    QString fetched;         // Downloaded: the server copy, checked, beside the local database
};

enum class DatabaseSendOutcome {
    Sent,
    ServerChanged, // another computer sent a newer copy and there was no merge: nothing sent
    ServerDamaged, // the server copy cannot be read (damaged, or not a database): nothing sent
    Busy,          // another computer's send held the lock for the whole wait: nothing sent
    NoConnection,
    Failed, // nothing sent, or the server copy is as it was
};

struct DatabaseSend {
    DatabaseSendOutcome outcome = DatabaseSendOutcome::Failed;
    ServerStamp stamp;   // Sent: the copy now on the server
    bool merged = false; // a changed server copy was merged into the local database first
    QString message;     // not Sent: why, in the user's words
    // Sent, but the lock could not be removed: the other computers wait until it goes stale.
    QString lockNotReleased;
    // Sent over a server copy that was kept aside on this computer: where it is, and whether it was
    // damaged (kept as the server held it) or readable (kept as a database file, enciphered).
    QString keptAside;
    bool keptAsideDamaged = false;
};

// What putting a fetched server copy to use did.
struct DatabasePut {
    enum Kind {
        Adopted,     // the server copy is now the local database, which held nothing unsent
        AlreadyHeld, // the server copy is this computer's own last send: the local database stays
        Merged,      // the local database held unsent edits and took in the server copy's
        KeptAside,   // the local database held unsent edits: the server copy waits at `asidePath`
    };
    Kind kind = Adopted;
    QString asidePath;
    // A local database that could not be read was kept aside here (enciphered) before the server copy
    // replaced it.
    QString damagedLocal;
    // A link, or a FIFO, socket or device, stood where the local database should be: it was replaced
    // by the server copy, never followed or opened; `replaced` tells the user so.
    bool replacedLink = false;
    QString replaced;
};

// One per-group database that travels whole between this computer and the school's exchange folder,
// in the AES-256 archive in which the computer keeps it too (tz::db::EncryptedDatabase). Sending is guarded
// by the file's server lock and by the server copy's stamp, so that nothing another computer sent is ever
// overwritten unseen; a server copy replaces the local database only when that holds nothing unsent
// (DatabaseSyncState, kept inside the database), and is otherwise merged into it or kept aside. Widget-free;
// the transfers take the session a window's ServerConnection runs them on, connect first when needed and
// never throw: faults come back in the result.
class DatabaseFileExchange {
public:
    // `location`: the server file (its local file is the archive's copy in the work folder);
    // `localDatabase`: the working SQLite file.
    DatabaseFileExchange(ExchangeLocation location, QString localDatabase, QString password, LockOwner owner,
                         LockPolicy policy = {});

    const ExchangeLocation& location() const { return m_location; }
    const QString& localDatabase() const { return m_localDatabase; }
    // "<database>.descarga": where fetch() puts the server copy.
    QString fetchedPath() const;
    // "<database>.servidor": where keepAside() puts a server copy ("-2", "-3"... added
    // while another copy waits there); a damaged one is kept as the server held it in
    // "<database>.servidor.zip".
    QString asidePath() const;
    // What the user is told when a link stood where the local database should be and was replaced.
    QString replacedLinkMessage() const;
    // The same when a FIFO, socket or device stood there.
    QString replacedSpecialMessage() const;

    // Downloads the server copy, checks that it opens (deciphered in memory only) and puts it, as it
    // travelled, at fetchedPath(); never touches the local database.
    DatabaseFetch fetch(sftp::Session& session, const sftp::Progress& progress = {}) const;

    using Merge = std::function<void(const QString& fetchedDatabase)>;
    // Puts a fetched copy to use: adopts it when the local database is missing, is a link, or holds
    // nothing unsent; when it holds unsent edits, merges the copy into it with `merge` (which opens its own
    // connections; the local database then counts as in step with that copy and still unsent) or,
    // without one, keeps the copy aside. A copy that is this computer's own last send leaves the local
    // database as it is. A local database that cannot be read is kept aside and replaced. No
    // connection may be open on the local database. Throws tz::Error; the local database is then as
    // it was and the fetched copy is removed.
    DatabasePut put(const DatabaseFetch& fetch, const Merge& merge = {}) const;
    // Makes the fetched copy the local database and records it as in step, nothing unsent, in one
    // step. No connection may be open on the local database. Throws tz::Error; the local file is
    // then as it was.
    void adopt(const DatabaseFetch& fetch) const;
    // Moves the fetched copy aside (see asidePath()) and returns where, to tell the user. Throws
    // tz::Error.
    QString keepAside(const DatabaseFetch& fetch) const;

    // Under the server lock: fetches the server copy, and when it is neither the one this computer
    // was last in step with nor its own last send, calls `mergeServerCopy` with it (in the calling
    // thread: it opens its own connections; a tz::Error it throws stops the send) or, without one,
    // stops with ServerChanged; a server copy that cannot be read stops it with ServerDamaged. Then
    // packs the local database, uploads it whole and records the copy sent as in step, nothing
    // unsent. The lock is released on every path.
    DatabaseSend send(sftp::Session& session, const Merge& mergeServerCopy = {},
                      const sftp::Progress& progress = {}) const;
    // The way out when the server copy changed or is damaged and the user chose this computer's
    // database: the same send, but the server copy it replaces is kept aside first (a damaged one as
    // the server held it) and `keptAside` says where.
    DatabaseSend sendKeepingServerCopyAside(sftp::Session& session,
                                            const sftp::Progress& progress = {}) const;

private:
    enum class OnChange { Stop, Merge, KeepAside };
    DatabaseSend sendUnderLock(sftp::Session& session, OnChange onChange, const Merge& mergeServerCopy,
                               const sftp::Progress& progress) const;
    DatabaseSend sendLocked(sftp::Session& session, OnChange onChange, const Merge& mergeServerCopy,
                            const sftp::Progress& progress) const;

    ExchangeLocation m_location;
    QString m_localDatabase;
    QString m_password;
    ExchangeLock m_lock;
};

} // namespace tz::exchange
