#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

class TDMDatosPersonales;

namespace tz::stagereports {

// A student as the report hub lists them and as the group report file keeps them.
struct ReportStudent {
    QString numero;
    QString alu; // "Ape1 Ape2, Nombre"
    QString curso;
    QString grupo;
    QString idio1;
    QString idio2;
    QString reli;

    friend bool operator==(const ReportStudent&, const ReportStudent&) = default;
};

// The students of `grupo` enrolled in `curso` in the school year `anno` ("2026/2027") with
// enrolment state "A" or "F", by name in Spanish order, from the personal data the teacher may see:
// the hub's list.
QList<ReportStudent> listedStudents(const TDMDatosPersonales& personal, const QString& anno,
                                    const QString& grupo, const QString& curso);
// The same for every course of the group (a mixed group's other course too): the students that go
// into the report file.
QList<ReportStudent> groupStudents(const QSqlDatabase& personal, const QString& anno, const QString& grupo);

// Writes the students into `alumnos` of the report file under the four-digit year: a student's row
// of that year is updated, a missing one inserted; no row is deleted. One transaction.
void guardaAlumnos(const QSqlDatabase& report, const QString& anno4, const QList<ReportStudent>& students);

} // namespace tz::stagereports
