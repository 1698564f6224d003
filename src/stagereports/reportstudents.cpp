/*
 * Builds ReportStudent lists from the personal data, through TDMDatosPersonales' per-course query
 * or a direct query over a whole group, and writes such a list into the report file's alumnos
 * table keyed by numero and year.
 */
#include "reportstudents.h"

#include "data/tdmdatospersonales.h"
#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::stagereports {

namespace {

QString text(const QSqlQuery& q, const char* field) {
    // Reads the column by name, so each query must give its columns these names; a NULL reads as
    // an empty string.
    return q.value(QLatin1String(field)).toString();
}

} // namespace

QList<ReportStudent> listedStudents(const TDMDatosPersonales& personal, const QString& anno,
                                    const QString& grupo, const QString& curso) {
    QSqlQuery q = personal.FDQAlumnoXAnnoGrupo(anno, grupo, curso);
    QList<ReportStudent> list;
    while (q.next())
        list.append({text(q, "numero"), text(q, "alu"), curso, grupo, text(q, "idio1"), text(q, "idio2"),
                     text(q, "reli")});
    return list;
}

// nullif and coalesce drop an empty or NULL second surname or first name with its separator: ape1
// "X", ape2 "", nomb "Y" gives "X, Y"; numero orders students with equal names.
QList<ReportStudent> groupStudents(const QSqlDatabase& personal, const QString& anno, const QString& grupo) {
    // The name as the personal data's own student lists write it.
    QSqlQuery q =
        db::run(personal,
                QStringLiteral("SELECT a.numero, coalesce(a.ape1, '') || coalesce(' ' || nullif(a.ape2, ''), "
                               "'') || coalesce(', ' || nullif(a.nomb, ''), '') AS alu, h.curso, h.grupo, "
                               "h.idio1, h.idio2, h.reli FROM alumnos a, historia h "
                               "WHERE a.numero = h.numero AND h.anno = ? AND h.grupo = ? "
                               "AND h.estado IN ('A', 'F') ORDER BY alu COLLATE %1, a.numero")
                    .arg(QLatin1String(db::kSpanishCollation)),
                {anno, grupo});
    QList<ReportStudent> list;
    while (q.next())
        list.append({text(q, "numero"), text(q, "alu"), text(q, "curso"), text(q, "grupo"), text(q, "idio1"),
                     text(q, "idio2"), text(q, "reli")});
    return list;
}

void guardaAlumnos(const QSqlDatabase& report, const QString& anno4, const QList<ReportStudent>& students) {
    // One transaction over every upsert; students missing from the list keep their rows.
    db::Transaction transaction(report);
    for (const ReportStudent& s : students)
        db::upsert(report, QStringLiteral("alumnos"),
                   {{QStringLiteral("numero"), s.numero}, {QStringLiteral("anno"), anno4}},
                   {{QStringLiteral("alu"), s.alu},
                    {QStringLiteral("curso"), s.curso},
                    {QStringLiteral("grupo"), s.grupo},
                    {QStringLiteral("idio1"), s.idio1},
                    {QStringLiteral("idio2"), s.idio2},
                    {QStringLiteral("reli"), s.reli}});
    transaction.commit();
}

} // namespace tz::stagereports
