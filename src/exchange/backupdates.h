#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace tz::exchange {

// The dates of the last server backups and of the last data update, kept in `claves` as
// "dd/mm/yyyy": "LASTBCK" (daily backup), "LASTBCK2" (full backup), "LASTUPD" (data update). The
// readers give the stored text; the writers store a day.
class BackupDates {
public:
    // "LASTBCK"'s valor; empty when the key has no row.
    static QString checkUltiFechaDIA(const QSqlDatabase& db);
    // "LASTUPD"'s valor; empty when the key has no row.
    static QString checkUltiFechaUpdate(const QSqlDatabase& db);
    // "LASTBCK2"'s valor. When the key has no row, adds it for `centre` with an empty valor and
    // returns "1/01/1970", so that a centre never backed up counts as due.
    static QString checkUltiFechaFULL(const QSqlDatabase& db, const QString& centre);

    // Store `hoy` in "LASTBCK" and "LASTBCK2"; a key without a row stays without one.
    static void cambiarlastbck(const QSqlDatabase& db, const QDate& hoy);
    static void cambiarlastbckfull(const QSqlDatabase& db, const QDate& hoy);
    // Stores `hoy` in "LASTUPD", adding the row for `centre` when the key has none.
    static void cambiarlastupd(const QSqlDatabase& db, const QDate& hoy, const QString& centre);

    // The day as the keys hold it: "05/03/2027".
    static QString dateText(const QDate& day) { return day.toString(QStringLiteral("dd/MM/yyyy")); }
};

} // namespace tz::exchange
