/*
 * Reads what the report-card window offers to choose from: the courses of a school year, the
 * groups of a course, the students of a group and a group's tutor. Each function runs one
 * parameterised query through db::run and copies its rows into Qt values, trimming the text it
 * returns. Course and group codes are upper-cased before binding, so the lookup always uses
 * upper-case codes whatever the caller passes.
 */
#include "cardselection.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::reportcards {

// Only stages 'P' and 'S' count, and empty, null or 'I'-prefixed course codes are left out;
// DISTINCT with ORDER BY gives each course once in code order.
QStringList cursosBoletin(const QSqlDatabase& db, const QString& schoolYear) {
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT DISTINCT curso FROM historia WHERE etapa IN ('P', 'S') AND anno = ? "
                               "AND curso <> '' AND curso IS NOT NULL AND substr(curso, 1, 1) <> 'I' "
                               "ORDER BY curso"),
                {schoolYear});
    QStringList courses;
    while (q.next())
        courses << q.value(0).toString().trimmed();
    return courses;
}

// Only the course is upper-cased before binding; the school year is bound as given.
QStringList gruposCurso(const QSqlDatabase& db, const QString& schoolYear, const QString& course) {
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT DISTINCT grupo FROM historia WHERE anno = ? AND curso = ? AND "
                               "grupo IS NOT NULL AND grupo <> '' ORDER BY grupo"),
                {schoolYear, course.toUpper()});
    QStringList groups;
    while (q.next())
        groups << q.value(0).toString().trimmed();
    return groups;
}

// A student appears only with an enrolment in the year whose state is 'A' or 'F'. COALESCE turns
// missing name parts into empty text, so a student with no second surname reads "ape1 , nomb".
// Equal collated names fall back to the student number for a stable order.
QList<CardStudent> alumnosGrupo(const QSqlDatabase& db, const QString& schoolYear, const QString& course,
                                const QString& group) {
    QSqlQuery q = db::run(
        db,
        QStringLiteral(
            "SELECT DISTINCT a.numero, COALESCE(a.ape1, '') || ' ' || COALESCE(a.ape2, '') || ', ' || "
            "COALESCE(a.nomb, '') AS alu FROM alumnos a JOIN historia h ON h.numero = a.numero WHERE "
            "h.anno = ? AND h.estado IN ('A', 'F') AND h.curso = ? AND h.grupo = ? "
            "ORDER BY alu COLLATE %1, a.numero")
            .arg(QLatin1String(db::kSpanishCollation)),
        {schoolYear, course.toUpper(), group.toUpper()});
    QList<CardStudent> students;
    while (q.next())
        students.append({q.value(0).toString().trimmed(), q.value(1).toString()});
    return students;
}

// Keyed on the group code and the start year. LIMIT 1 keeps one row if several match; with no row
// both fields come back empty. TRIM removes the spaces that missing name parts leave at the ends.
GroupTutor tutorGrupo(const QSqlDatabase& db, const QString& group, const QString& startYear) {
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT TRIM(COALESCE(p.nomb, '') || ' ' || COALESCE(p.ape1, '') || ' ' || "
                               "COALESCE(p.ape2, '')), g.xhorasvisita FROM profesores p JOIN grupos g ON "
                               "p.dni = g.dni WHERE g.clave = ? AND g.anno = ? LIMIT 1"),
                {group.toUpper(), startYear});
    if (!q.next())
        return {};
    return {q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
}

} // namespace tz::reportcards
