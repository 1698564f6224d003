/*
 * Reads the group's students of a school year from `alumnos` joined with `historia` and returns
 * one GroupStudent per student, ordered by name.
 */
#include "groupstudents.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::evaluation {

QList<GroupStudent> groupStudents(const QSqlDatabase& db, const QString& anno, const QString& group,
                                  Enrolments enrolments) {
    // `Current` keeps only enrolments 'A' and 'F'; `Every` adds no filter on the state.
    const QString states =
        enrolments == Enrolments::Current ? QStringLiteral(" AND h.estado IN ('A', 'F')") : QString();
    // One row per student even with two enrolments in the group: the first by course.
    QSqlQuery q =
        db::run(db,
                QStringLiteral(
                    "SELECT a.numero, TRIM(COALESCE(a.ape1, '') || ' ' || COALESCE(a.ape2, '')) || ', ' || "
                    "COALESCE(a.nomb, '') AS alu, MIN(h.curso), h.grupo FROM alumnos a JOIN historia h ON "
                    "h.numero = a.numero WHERE h.anno = ? AND h.grupo = ?%1 GROUP BY a.numero "
                    "ORDER BY alu COLLATE %2, a.numero")
                    .arg(states, QLatin1String(db::kSpanishCollation)),
                {anno, group});
    // `curso` is the lowest course among the student's enrolments in the group. TRIM drops the
    // trailing space when the second surname is missing, and ties between equal names are ordered
    // by number.
    QList<GroupStudent> students;
    while (q.next())
        students.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return students;
}

} // namespace tz::evaluation
