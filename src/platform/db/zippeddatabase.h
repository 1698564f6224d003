#pragma once

#include <QString>

namespace tz::db {

// A database that travels whole to a server folder goes inside a WinZip AES-256 archive, as the
// archive's only member (named after the database file), so that the copy on the server is both
// protected and authenticated: a copy altered on the way fails to open instead of being read.

// Packs a consistent snapshot of the SQLite database at `databasePath` (taken with VACUUM INTO, so a
// connection open elsewhere does no harm) into `archivePath`, which appears only when complete.
// Throws tz::Error with a Spanish message naming the file.
void packDatabase(const QString& databasePath, const QString& archivePath, const QString& password);

// Extracts the one database of `archivePath`, checks that it opens as an SQLite database and passes
// SQLite's quick check, and only then replaces `databasePath` with it (atomically; its folder is
// created when missing). No connection may be open on `databasePath`. Throws tz::Error with a Spanish
// message (a wrong password, an archive that does not hold exactly one database, a damaged database);
// `databasePath` is then as it was.
void unpackDatabase(const QString& archivePath, const QString& password, const QString& databasePath);

} // namespace tz::db
