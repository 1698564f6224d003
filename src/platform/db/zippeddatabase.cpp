#include "platform/db/zippeddatabase.h"

#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "platform/zip/zip.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

namespace tz::db {

namespace {

QString uniqueConnectionName(const char* purpose) {
    return QStringLiteral("tz-%1-%2").arg(QLatin1String(purpose), QUuid::createUuid().toString(QUuid::Id128));
}

// A working folder beside `path`, so that what is made there moves into place on the same disk.
QTemporaryDir stagingBeside(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(
            QStringLiteral("No se ha podido crear la carpeta «%1».").arg(QDir::toNativeSeparators(folder)));
    QTemporaryDir staging(folder + QStringLiteral("/.tz-staging-XXXXXX"));
    if (!staging.isValid())
        throw Error(QStringLiteral("No se ha podido crear una carpeta de trabajo en «%1»: %2")
                        .arg(QDir::toNativeSeparators(folder), staging.errorString()));
    return staging;
}

// Runs `work` on a connection of its own to `path`, closed afterwards whatever happens.
template <typename Work> void withConnection(const QString& path, const char* purpose, Work&& work) {
    const QString name = uniqueConnectionName(purpose);
    try {
        {
            QSqlDatabase db = openFile(path, name);
            work(db);
        }
        close(name);
    } catch (...) {
        close(name);
        throw;
    }
}

void checkDatabase(const QString& path, const QString& archivePath) {
    const QString damaged = QStringLiteral("El archivo «%1» no contiene una base de datos válida.")
                                .arg(QFileInfo(archivePath).fileName());
    try {
        withConnection(path, "check", [&](const QSqlDatabase& db) {
            QSqlQuery check = run(db, QStringLiteral("PRAGMA quick_check"));
            if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
                throw Error(damaged);
        });
    } catch (const DbError&) {
        throw Error(damaged);
    }
}

} // namespace

void packDatabase(const QString& databasePath, const QString& archivePath, const QString& password) {
    const QFileInfo database(databasePath);
    if (!database.isFile())
        throw Error(
            QStringLiteral("No existe la base de datos «%1».").arg(QDir::toNativeSeparators(databasePath)));
    QTemporaryDir staging = stagingBeside(archivePath);
    const QString snapshot = staging.filePath(database.fileName());
    try {
        withConnection(databasePath, "pack",
                       [&](const QSqlDatabase& db) { run(db, QStringLiteral("VACUUM INTO ?"), {snapshot}); });
        zip::create(archivePath, {{database.fileName(), snapshot}}, password, zip::Encryption::Aes256);
    } catch (const Error& error) {
        throw Error(QStringLiteral("No se ha podido preparar el envío de «%1»: %2")
                        .arg(database.fileName(), error.message()));
    }
}

void unpackDatabase(const QString& archivePath, const QString& password, const QString& databasePath) {
    const QString archiveName = QFileInfo(archivePath).fileName();
    QList<zip::Entry> members;
    try {
        members = zip::list(archivePath);
    } catch (const zip::ZipError&) {
        throw Error(QStringLiteral("El archivo «%1» no es un archivo comprimido válido.").arg(archiveName));
    }
    if (members.size() != 1 || members.front().isFolder || members.front().name.contains(QLatin1Char('/')))
        throw Error(QStringLiteral("El archivo «%1» debe contener una sola base de datos.").arg(archiveName));

    QTemporaryDir staging = stagingBeside(databasePath);
    try {
        zip::extractAllAes256(archivePath, password, staging.path());
    } catch (const zip::WrongPassword&) {
        throw Error(QStringLiteral("La contraseña de las bases de datos no abre «%1»: revise el ajuste "
                                   "de la contraseña de las bases de datos.")
                        .arg(archiveName));
    } catch (const zip::ZipError& error) {
        throw Error(QStringLiteral("No se ha podido abrir «%1»: %2").arg(archiveName, error.message()));
    }
    const QString extracted = staging.filePath(members.front().name);
    checkDatabase(extracted, archivePath);
    sys::copyFileAtomically(extracted, databasePath);
}

} // namespace tz::db
