#pragma once

#include "exchange/exchangelock.h"
#include "exchange/exchangepaths.h"
#include "exchange/exchangetransfer.h"
#include "platform/sftp/session.h"

#include <functional>
#include <QString>

namespace tz::exchange {

// What this computer knows of a database that travels whole to the server: whether it holds edits
// not sent yet, and the server copy it was last in step with (fetched and adopted, or sent). Kept
// beside the database in "<database>.sync", written atomically; a missing or unreadable file means
// nothing unsent and no server copy known.
struct DatabaseSyncState {
    bool unsent = false;
    ServerStamp inStepWith;

    static QString fileFor(const QString& databasePath);
    static DatabaseSyncState load(const QString& databasePath);
    // Throws tz::Error naming the file.
    void save(const QString& databasePath) const;
    // To be called after every committed local edit. Throws tz::Error naming the file.
    static void markUnsent(const QString& databasePath);

    friend bool operator==(const DatabaseSyncState&, const DatabaseSyncState&) = default;
};

struct DatabaseFetch {
    TransferResult transfer; // Downloaded, NotOnServer, NoConnection or Failed
    QString fetched;         // Downloaded: the server copy, unpacked beside the local database
};

enum class DatabaseSendOutcome {
    Sent,
    ServerChanged, // another computer sent a newer copy and there was no merge: nothing sent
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
};

// One per-group database that travels whole between this computer and the school's exchange folder,
// carried in an AES-256 archive (tz::db::packDatabase). Sending is guarded by the file's server lock
// and by the server copy's stamp, so that nothing another computer sent is ever overwritten unseen;
// adopting a server copy is the caller's choice, made only when the local file has nothing unsent.
// Widget-free; the operations take the session a window's ServerConnection runs them on, connect
// first when needed and never throw: faults come back in the result.
class DatabaseFileExchange {
public:
    // `location`: the server file (its local file is the archive's copy in the work folder);
    // `localDatabase`: the working SQLite file.
    DatabaseFileExchange(ExchangeLocation location, QString localDatabase, QString password, LockOwner owner,
                         LockPolicy policy = {});

    const ExchangeLocation& location() const { return m_location; }
    const QString& localDatabase() const { return m_localDatabase; }
    // "<database>.descarga": where fetch() unpacks the server copy.
    QString fetchedPath() const;
    // "<database>.servidor": where keepAside() puts it.
    QString asidePath() const;

    // Downloads the server copy and unpacks it to fetchedPath(); never touches the local database.
    DatabaseFetch fetch(sftp::Session& session, const sftp::Progress& progress = {}) const;
    // Makes the fetched copy the local database and records it as in step, nothing unsent. No
    // connection may be open on the local database. Throws tz::Error; the local file is then as it was.
    void adopt(const DatabaseFetch& fetch) const;
    // Moves the fetched copy to asidePath() (the local database has unsent edits and must not be
    // overwritten) and returns that path, to tell the user. Throws tz::Error.
    QString keepAside(const DatabaseFetch& fetch) const;

    using Merge = std::function<void(const QString& fetchedDatabase)>;
    // Under the server lock: fetches the server copy, and when it is not the one this computer was
    // last in step with, calls `mergeServerCopy` with it (in the calling thread: it opens its own
    // connection; a tz::Error it throws stops the send) or, without one, stops with ServerChanged;
    // then packs the local database, uploads it whole and records the copy sent as in step, nothing
    // unsent. The lock is released on every path.
    DatabaseSend send(sftp::Session& session, const Merge& mergeServerCopy = {},
                      const sftp::Progress& progress = {}) const;

private:
    DatabaseSend sendLocked(sftp::Session& session, const Merge& mergeServerCopy,
                            const sftp::Progress& progress) const;

    ExchangeLocation m_location;
    QString m_localDatabase;
    QString m_password;
    ExchangeLock m_lock;
};

} // namespace tz::exchange
