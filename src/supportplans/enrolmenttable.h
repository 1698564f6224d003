#pragma once

#include "plandatabase.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::supportplans {

// The school's working table of enrolments in plan types (`vdraluprob` of the school database),
// through which the support hub's student lists see the open group's enrolment. While a group is
// open it holds exactly the rows of the group's plan file plus one sentinel row (key "100"), which
// matches no student and never reaches a file. Enrolment changes are made here first and then
// written back into the file.
class EnrolmentTable {
public:
    explicit EnrolmentTable(QSqlDatabase school);

    // When the table holds no row of the year ("2026"), adds the sentinel "999999" of that year.
    void aseguraCentinela(const QString& anno);
    // Replaces every row by the file's enrolment and the sentinel "999998" of the year (vuelcaABS).
    void vuelcaABS(const PlanDatabase& fichero, const QString& anno);
    // Writes the table's rows, sentinels left out, into the file (actualizaABS).
    void actualizaABS(PlanDatabase& fichero) const;

    QList<Inscripcion> filas() const;
    bool contiene(const Inscripcion& inscripcion) const;
    // Adds the row unless the table holds it already; true when added.
    bool inscribe(const Inscripcion& inscripcion);
    // Removes the row; true when there was one.
    bool daDeBaja(const Inscripcion& inscripcion);

private:
    QSqlDatabase m_db;
};

} // namespace tz::supportplans
