/*
 * Reads and writes dated keys in the `claves` table through two helpers: one selects a key's
 * valor, the other updates it with the day as dateText and reports whether a row changed. Missing
 * daily-backup and update keys read as empty text, while a missing full-backup key is inserted and
 * reported as a fixed early date. Only the update writer adds a row when the UPDATE touched none.
 */
#include "backupdates.h"

#include "data/codetables.h"
#include "platform/db/database.h"

#include <optional>
#include <QSqlQuery>

namespace tz::exchange {

namespace keys = data::codes::claves;

namespace {

std::optional<QString> valor(const QSqlDatabase& db, const char* key) {
    QSqlQuery query =
        db::run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {QLatin1String(key)});
    // No row gives nullopt, which is kept apart from a row whose valor is empty.
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

// True when a row of the key was there to change.
bool store(const QSqlDatabase& db, const char* key, const QDate& hoy) {
    const QSqlQuery query = db::run(db, QStringLiteral("UPDATE claves SET valor = ? WHERE clave = ?"),
                                    {BackupDates::dateText(hoy), QLatin1String(key)});
    // Zero rows means the key has no row; the backup writers ignore this.
    return query.numRowsAffected() > 0;
}

} // namespace

QString BackupDates::checkUltiFechaDIA(const QSqlDatabase& db) {
    return valor(db, keys::kLastBackup).value_or(QString());
}

QString BackupDates::checkUltiFechaUpdate(const QSqlDatabase& db) {
    return valor(db, keys::kLastUpdate).value_or(QString());
}

QString BackupDates::checkUltiFechaFULL(const QSqlDatabase& db, const QString& centre) {
    if (const std::optional<QString> stored = valor(db, keys::kLastFullBackup))
        return *stored;
    // The row is added with an empty valor, so later calls return that empty text instead of the
    // fixed date.
    db::run(db, QStringLiteral("INSERT INTO claves (clave, codigo, valor) VALUES (?, ?, ?)"),
            {QLatin1String(keys::kLastFullBackup), centre, QStringLiteral("")});
    return QStringLiteral("1/01/1970");
}

void BackupDates::cambiarlastbck(const QSqlDatabase& db, const QDate& hoy) {
    store(db, keys::kLastBackup, hoy);
}

void BackupDates::cambiarlastbckfull(const QSqlDatabase& db, const QDate& hoy) {
    store(db, keys::kLastFullBackup, hoy);
}

void BackupDates::cambiarlastupd(const QSqlDatabase& db, const QDate& hoy, const QString& centre) {
    // Groups the UPDATE and the fallback INSERT so they are committed together.
    db::Transaction transaction(db);
    if (!store(db, keys::kLastUpdate, hoy))
        db::run(db, QStringLiteral("INSERT INTO claves (clave, codigo, valor, descrip) VALUES (?, ?, ?, ?)"),
                {QLatin1String(keys::kLastUpdate), centre, dateText(hoy),
                 QStringLiteral("Fecha de la última actualización")});
    transaction.commit();
}

} // namespace tz::exchange
