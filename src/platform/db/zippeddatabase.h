#pragma once

#include <QString>

namespace tz::db {

// A database that travels whole to a server folder goes inside a WinZip AES-256 archive, as the
// archive's only member, so that the copy on the server is both protected and authenticated: a copy
// altered on the way fails to open instead of being read. It is the very form in which the database
// is kept on this computer (EncryptedDatabase): a fetch and a send move the bytes the computer keeps.

// Puts the database at `databasePath` (an enciphered database, or a plain SQLite file of an older
// version, enciphered on the way) at `archivePath`, which appears only when complete. Throws
// tz::Error with a Spanish message naming the file.
void packDatabase(const QString& databasePath, const QString& archivePath, const QString& password);

// Checks that `archivePath` holds one database that the password opens and that passes SQLite's
// quick check (deciphered in memory only), and only then puts it, still enciphered, at
// `databasePath` (atomically; its folder is created when missing). No connection may be open on
// `databasePath`. Throws tz::Error with a Spanish message (a wrong password, an archive that does not
// hold exactly one database, a damaged database); `databasePath` is then as it was.
void receiveDatabase(const QString& archivePath, const QString& password, const QString& databasePath);

} // namespace tz::db
