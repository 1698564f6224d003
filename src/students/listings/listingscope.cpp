/*
 * Read-only queries and small helpers that supply the choices of the listings window.
 * listableYears derives the selectable years from the current year's text alone. teacherGroups
 * gathers the groups a teacher may list, with generalMode deciding which extra source it adds.
 * courses, groups and masks query historia; courses and groups are limited to those groups through
 * IN lists whose "?" marks come from placeholders, with the values bound in the same order.
 */
#include "listingscope.h"

#include "data/codetables.h"
#include "data/tdmdatospersonales.h"
#include "evaluation/common/identificacion.h"
#include "platform/db/database.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace tz::students::listingscope {

using db::run;

namespace {

// Takes the query by value and drains it, collecting the first column as text in row order.
QStringList column(QSqlQuery query) {
    QStringList values;
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

QVariantList asValues(const QStringList& list) {
    QVariantList values;
    for (const QString& s : list)
        values.append(s);
    return values;
}

} // namespace

QStringList listableYears(const QString& current) {
    // Static, so the pattern is compiled once. It accepts only four digits, a slash and four
    // digits.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(current);
    if (!m.hasMatch())
        return {};
    const int start = m.captured(1).toInt();
    const int end = m.captured(2).toInt();
    QStringList years;
    // n runs from 5 down to 0, so the oldest year comes first: "2023/2024" gives 2018/2019 first
    // and 2023/2024 last.
    for (int n = 5; n >= 0; --n)
        years.append(QStringLiteral("%1/%2").arg(start - n).arg(end - n));
    return years;
}

bool generalMode(const QSqlDatabase& db) {
    QSqlQuery q = run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"),
                      {QLatin1String(data::codes::claves::kClientMode)});
    // No row, or a trimmed value other than "1", both count as general mode.
    return !(q.next() && q.value(0).toString().trimmed() == u"1");
}

QStringList teacherGroups(const QSqlDatabase& db, const TDMDatosPersonales* personal, const QString& role,
                          const QString& dni, const QString& year4, bool general) {
    QStringList groups = identificacion::gruposUsuario(db, role, dni, year4);
    if (general)
        groups += identificacion::gruposEspecialista(db, dni, year4);
    else if (personal)
        groups += column(personal->FDQGruposProfesor(dni, year4));
    // The single empty code keeps the list non-empty, so an IN list built from it is never "IN
    // ()", which SQL rejects.
    if (groups.isEmpty())
        groups.append(QString());
    return groups;
}

QString placeholders(qsizetype count) {
    // count copies of "?" joined by commas: 3 gives "?, ?, ?" and 0 gives empty text.
    QStringList marks(count, QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

QStringList courses(const QSqlDatabase& db, const QString& anno, const QStringList& groups) {
    // The year is bound first, then the groups, matching the order of the marks in the statement.
    return column(run(db,
                      QStringLiteral("SELECT DISTINCT curso FROM historia WHERE curso IS NOT NULL AND "
                                     "curso <> '' AND anno = ? AND grupo IN (%1) ORDER BY curso")
                          .arg(placeholders(groups.size())),
                      QVariantList{anno} + asValues(groups)));
}

QStringList groups(const QSqlDatabase& db, const QString& anno, const QStringList& scope,
                   const QString& course) {
    QString sql =
        QStringLiteral("SELECT DISTINCT grupo FROM historia WHERE grupo IS NOT NULL AND grupo <> '' "
                       "AND anno = ? AND grupo IN (%1)")
            .arg(placeholders(scope.size()));
    QVariantList values = QVariantList{anno} + asValues(scope);
    // The course filter is appended after the IN list, so its value is appended last, in upper
    // case.
    if (!course.isEmpty()) {
        sql += QStringLiteral(" AND curso = ?");
        values.append(course.toUpper());
    }
    return column(run(db, sql + QStringLiteral(" ORDER BY grupo"), values));
}

QStringList masks(const QSqlDatabase& db, const QString& anno) {
    // Year-wide: unlike courses and groups, no group filter applies here.
    return column(
        run(db,
            QStringLiteral("SELECT DISTINCT mascara FROM historia WHERE anno = ? AND mascara IS NOT "
                           "NULL AND mascara <> '' AND mascara <> '++++++++++' ORDER BY mascara"),
            {anno}));
}

int groupListColumns(int groupCount) {
    // Each step is 18 groups: 18 gives 1 column, 20 gives 2, 54 gives 3, 55 gives 4.
    if (groupCount < 19)
        return 1;
    if (groupCount < 37)
        return 2;
    if (groupCount < 55)
        return 3;
    return 4;
}

bool ruralGroupedSchool(const QSqlDatabase& db) {
    // Only the first row of d_gene is read; an empty table means false.
    QSqlQuery q = run(db, QStringLiteral("SELECT tipo FROM d_gene LIMIT 1"));
    if (!q.next())
        return false;
    const QString type = q.value(0).toString().trimmed();
    return type == u"013" || type == u"021";
}

const QStringList& courseButtons() {
    // Infantil, then primary, then secondary, with "EE" first.
    static const QStringList codes{QStringLiteral("EE"), QStringLiteral("I0"), QStringLiteral("I1"),
                                   QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4"),
                                   QStringLiteral("I5"), QStringLiteral("P1"), QStringLiteral("P2"),
                                   QStringLiteral("P3"), QStringLiteral("P4"), QStringLiteral("P5"),
                                   QStringLiteral("P6"), QStringLiteral("S1"), QStringLiteral("S2")};
    return codes;
}

} // namespace tz::students::listingscope
