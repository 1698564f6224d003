/*
 * Builds throwaway in-memory school databases for tests, then writes and reads their `eval` and
 * `historia` rows. gradeTables must run first, because it creates both tables. addStudent and
 * setEval then add rows pinned to the fixed centre, school year and course P3. evalValue,
 * promotionOf and evalDump read rows back as text, with NULL read as empty. The two single-row
 * readers return a marker string when no row matches, so a test can tell a missing row from an
 * empty column.
 */
#include "gradetables.h"

#include "data/schooltables.h"
#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::test {

// Callers later close the database with tz::db::close using the same connection name, so each test
// that needs its own database uses a distinct name.
QSqlDatabase gradeTables(const QString& connection) {
    QSqlDatabase db = tz::db::openInMemory(connection);
    tz::db::createTable(db, QStringLiteral("eval"), tz::data::layout(QStringLiteral("eval")));
    tz::db::createTable(db, QStringLiteral("historia"), tz::data::layout(QStringLiteral("historia")));
    return db;
}

void addStudent(const QSqlDatabase& db, const QString& numero, const QString& estado, const QString& promo,
                const QString& grupo) {
    // Only numero, grupo, estado and promo vary. Stage 'P', course 'P3', the year and the centre
    // are fixed, so every student falls inside the P3A selection that the exchange tests use.
    tz::db::run(
        db,
        QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado, promo) "
                       "VALUES (?, ?, ?, 'P', 'P3', ?, ?, ?)"),
        {numero, kYear, kCentre, grupo, estado, promo});
}

void setEval(const QSqlDatabase& db, const QString& numero, const QString& nEval, const QVariantMap& values) {
    // The caller's map is copied so the defaults can be added without changing it. A caller who
    // passes its own codigo or etapa keeps that value over the default.
    QVariantMap row = values;
    if (!row.contains(QStringLiteral("codigo")))
        row.insert(QStringLiteral("codigo"), kCentre);
    if (!row.contains(QStringLiteral("etapa")))
        row.insert(QStringLiteral("etapa"), QStringLiteral("P"));
    // The four key columns identify the row, so repeated calls for the same student and evaluation
    // address the same `eval` row.
    tz::db::upsert(db, QStringLiteral("eval"),
                   {{QStringLiteral("numero"), numero},
                    {QStringLiteral("anno"), kYear},
                    {QStringLiteral("curso"), QStringLiteral("P3")},
                    {QStringLiteral("n_eval"), nEval}},
                   row);
}

QString evalValue(const QSqlDatabase& db, const QString& numero, const QString& nEval,
                  const QString& column) {
    // The column name is pasted into the SQL text rather than bound as a parameter, so it goes
    // through checkedIdentifier first.
    QSqlQuery q =
        tz::db::run(db,
                    QStringLiteral("SELECT coalesce(%1, '') FROM eval WHERE numero = ? AND anno = ? "
                                   "AND curso = 'P3' AND n_eval = ?")
                        .arg(tz::db::checkedIdentifier(column)),
                    {numero, kYear, nEval});
    // Only the first matching row is read. "<sin fila>" stands for no row, which keeps it apart
    // from the empty string that a NULL or empty column gives.
    return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
}

QString promotionOf(const QSqlDatabase& db, const QString& numero) {
    QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT coalesce(promo, '') FROM historia WHERE numero = ?"),
                              {numero});
    return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
}

QStringList evalDump(const QSqlDatabase& db, const QStringList& columns) {
    QStringList select;
    // Each requested column is wrapped in coalesce, so NULL and '' both come back as an empty
    // value in the dump.
    for (const QString& column : columns)
        select.append(QStringLiteral("coalesce(%1, '')").arg(tz::db::checkedIdentifier(column)));
    // ORDER BY the full key makes the line order stable, so dumps of two databases can be compared
    // as lists.
    QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT numero, anno, curso, n_eval, %1 FROM eval "
                                                 "ORDER BY numero, anno, curso, n_eval")
                                      .arg(select.join(QStringLiteral(", "))));
    QStringList lines;
    while (q.next()) {
        QString line = QStringLiteral("%1|%2|%3|%4")
                           .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString());
        // The requested columns follow the four key columns, hence index 4 + i. For columns {cno,
        // efo} a line reads "000101|2023/2024|P3|F|cno=SB|efo=".
        for (int i = 0; i < columns.size(); ++i)
            line += QStringLiteral("|%1=%2").arg(columns.at(i), q.value(4 + i).toString());
        lines.append(line);
    }
    return lines;
}

} // namespace tz::test
