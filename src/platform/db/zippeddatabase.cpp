/*
 * Moves a database file between this computer and an archive in a server folder, in both
 * directions. packDatabase checks that the source is a regular file, creates the archive's folder
 * and has EncryptedDatabase write an enciphered copy, adding the file name to any error.
 * receiveDatabase creates the target folder, refuses an archive that is a plain SQLite file, lets
 * EncryptedDatabase check the password and contents, and only then copies the archive over the
 * target.
 */
#include "platform/db/zippeddatabase.h"

#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/files.h"

#include <QDir>
#include <QFileInfo>

namespace tz::db {

void packDatabase(const QString& databasePath, const QString& archivePath, const QString& password) {
    const QFileInfo database(databasePath);
    // A special file or a folder gets its own message from sys::specialFileMessage instead of the
    // "does not exist" that isFile() below would give for both.
    if (const sys::EntryKind kind = sys::entryKind(databasePath);
        kind == sys::EntryKind::Special || kind == sys::EntryKind::Folder)
        throw Error(sys::specialFileMessage(databasePath));
    if (!database.isFile())
        throw Error(
            QStringLiteral("No existe la base de datos «%1».").arg(QDir::toNativeSeparators(databasePath)));
    const QString folder = QFileInfo(archivePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(
            QStringLiteral("No se ha podido crear la carpeta «%1».").arg(QDir::toNativeSeparators(folder)));
    try {
        EncryptedDatabase::copyEnciphered(databasePath, archivePath, password);
    } catch (const Error& error) {
        throw Error(QStringLiteral("No se ha podido preparar el envío de «%1»: %2")
                        .arg(database.fileName(), error.message()));
    }
}

void receiveDatabase(const QString& archivePath, const QString& password, const QString& databasePath) {
    const QString folder = QFileInfo(databasePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(
            QStringLiteral("No se ha podido crear la carpeta «%1».").arg(QDir::toNativeSeparators(folder)));
    // The archive must already be enciphered: a plain SQLite file is refused here rather than
    // copied in as the database.
    if (EncryptedDatabase::isPlain(archivePath))
        throw Error(QStringLiteral("El archivo «%1» no es un archivo comprimido válido.")
                        .arg(QFileInfo(archivePath).fileName()));
    // Throws on a wrong password or a damaged database before anything is written, so the copy
    // below only runs for an archive that passed and the target is otherwise left as it was.
    EncryptedDatabase::check(archivePath, password);
    sys::copyFileAtomically(archivePath, databasePath);
}

} // namespace tz::db
