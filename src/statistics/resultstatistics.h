#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::report {
class ReportDocument;
}

// The school's results of one evaluation of a school year, from `historia` and `eval`: how many
// students of each course failed 0 to more than 4 areas, and how many students of each primary or
// secondary course got each grade in each area or subject.
namespace tz::statistics {

// One line of either report. In the tallies the six counts are students by number of failed areas
// (`sb` none, `sc` one, `in` two, `su` three, `bi` four, `nt` five or more); in the distribution
// they are students per grade band (`sc` without a grade).
struct ResultRow {
    QString curso;   // the course digit ("3"); in the tallies empty for primary, "S" for secondary
    QString control; // "1" on the last row of a course in the distribution: the page ends after it
    QString materia; // the row label
    int sc = 0, in = 0, su = 0, bi = 0, nt = 0, sb = 0;

    int sus() const { return sc + in; }
    int ap() const { return su + bi + nt + sb; }
    int total() const { return sus() + ap(); }
    // Percentages passed and not passed, rounded to two decimals ("0" both when nobody counts).
    QString app() const;
    QString susp() const;
};

// Whether the school has the free-configuration area (claves "OPTAST" other than "NO"); `anterior`
// when there is no such row.
bool libreConfiguracion(const QSqlDatabase& db, bool anterior);

// The distinct primary courses of the year, in order. More than six is an error of the data: the
// courses are then left out (the count says how many there were).
struct CourseList {
    int count = 0;
    QStringList cursos;
};
CourseList cursosPrimaria(const QSqlDatabase& db, const QString& anno);
// "S1" and "S2" when the year has enrolments in them.
QStringList cursosSecundaria(const QSqlDatabase& db, const QString& anno);

// The tallies of failed areas per course: primary rows, then secondary rows.
QList<ResultRow> aprobadosSuspensos(const QSqlDatabase& db, const QString& anno, const QString& evaluacion,
                                    bool libre);

// The grade distribution of the primary courses by area; `avisos` holds the warnings about the
// enrolments found on the way (more than one second language in a course).
struct Distribution {
    QList<ResultRow> rows;
    QStringList avisos;
};
Distribution distribucionPrimaria(const QSqlDatabase& db, const QString& anno, const QString& evaluacion,
                                  bool libre, const QStringList& cursos);

// One line of the secondary distribution: students per grade band of one subject of a course, the
// fails split into the grades below 4 and the grade 4 (or "IN").
struct SecondaryRow {
    QString cur;   // the course digit ("1", "2")
    QString cont;  // "1" on the last row of a course: the page ends after it
    QString mater; // the row label
    int sce = 0;   // without a grade
    int in0 = 0;   // "1" to "3"
    int in4 = 0;   // "IN", "4"
    int suf = 0, bie = 0, notable = 0, sob = 0;

    int susp() const { return sce + in0 + in4; }
    int apro() const { return suf + bie + notable + sob; }
    int total() const { return susp() + apro(); }
    // Percentages passed and not passed, rounded to two decimals ("0" both when nobody counts).
    QString xapp() const;
    QString xsus() const;
};

// The grade distribution of the secondary courses ("S1", "S2") by subject, with the optional
// subjects and the religion options each course's students take; `avisos` holds the warnings about
// the enrolments found on the way (a course whose students take no optional subject).
struct SecondaryDistribution {
    QList<SecondaryRow> rows;
    QStringList avisos;
};
SecondaryDistribution distribucionSecundaria(const QSqlDatabase& db, const QString& anno,
                                             const QString& evaluacion, const QStringList& cursos);

// The reports: "APROBADOS/SUSPENSOS POR ETAPAS Y CURSOS", "RESULTADOS ESTADÍSTICOS POR ÁREA Y
// CURSO" and "RESULTADOS ESTADÍSTICOS POR MATERIA Y CURSO", each course of the last two on its own
// pages. Throw tz::report::ReportError.
tz::report::ReportDocument informeAprobados(const QList<ResultRow>& rows, const QString& evaluacion);
tz::report::ReportDocument informeDistribucion(const QList<ResultRow>& rows, const QString& evaluacion);
tz::report::ReportDocument informeDistribucionSecundaria(const QList<SecondaryRow>& rows,
                                                         const QString& evaluacion);

} // namespace tz::statistics
