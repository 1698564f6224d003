#pragma once

#include "exchange/exchangetransfer.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// What this computer knows of a database that travels whole to the server: whether it holds edits
// not sent yet, and the server copy it was last in step with (fetched and adopted, or sent). It lives
// inside the database it describes, in a one-row table of its own (`estadoenvio`), so that it can
// never be lost or damaged apart from the data: triggers on the tables a teacher writes mark the
// database unsent in the same statement as every change, whatever writes it. Anything unknown (no
// table, no row, a value that does not read) counts as unsent.
//
// Files of an older version kept this state in a side file "<database>.sync"; it is taken over once,
// the first time the database is declared, and removed.
struct DatabaseSyncState {
    bool unsent = true;
    ServerStamp inStepWith;
    // The SHA-256 of the archive of a send whose end was never recorded (the program died or the
    // connection broke after the upload began): a server copy with these contents is this computer's
    // own, not another's.
    QByteArray sending;

    // Declares the table in `db` when it lacks it, and the triggers that mark the database unsent on
    // every insert, delete and change of a value in `watchedTables`. A `newDatabase` (empty before its
    // schema was created) starts with nothing unsent; any other database takes over the side file of
    // `databasePath` when it reads, and otherwise counts as unsent. One transaction; the side file is
    // removed once the state is committed. Throws tz::db::DbError.
    static void declare(const QSqlDatabase& db, const QStringList& watchedTables, const QString& databasePath,
                        bool newDatabase);
    // True when the database holds no table at all (a file just created).
    static bool isEmptyDatabase(const QSqlDatabase& db);

    // The state kept in `db`; unknown reads as unsent. Throws tz::db::DbError.
    static DatabaseSyncState read(const QSqlDatabase& db);
    // Writes the state into `db` (creating its table when missing), within any transaction open on
    // the connection. Throws tz::db::DbError.
    void write(const QSqlDatabase& db) const;

    // The state of the (enciphered) database file at `databasePath`, on a read-only connection of its
    // own: a file that does not exist or holds no table has nothing unsent; an older file without the
    // table is read through its side file. Throws tz::Error when the file cannot be opened.
    static DatabaseSyncState load(const QString& databasePath, const QString& password);
    // Writes the state into the database file, in one transaction. Throws tz::Error.
    void save(const QString& databasePath, const QString& password) const;

    // "<database>.sync": where an older version kept the state.
    static QString sideFileFor(const QString& databasePath);

    friend bool operator==(const DatabaseSyncState&, const DatabaseSyncState&) = default;
};

} // namespace tz::exchange
