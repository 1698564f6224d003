#pragma once

#include "platform/report/reportdocument.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The pre-school printouts that read the stored grades and the catalogue: the evaluation report of
// chosen students and the blank grading sheet of a group. Laid out without widgets; the windows only
// preview them.
namespace tz::preschool {

// The six school years offered, the current one last: from September the one that starts this
// calendar year, until August the one that started the year before.
QStringList lastSchoolYears(const QDate& today);

// The evaluation's caption in the report and in its check list: "1ª evaluación" ... "Final".
QString evaluationCaption(const QString& nEval);

struct EvaluationReportRequest {
    QString anno;        // school year, "2026/2027"
    QString grupo;       // the teacher's pre-school group of that year
    QStringList numeros; // the chosen students
    QStringList nEvals;  // the ticked evaluations, in list order
};

// "Informe de evaluación educación infantil": one section per student (personal data, then per
// evaluation the course, every ability type with its graded abilities and the grades' long texts, the
// observations and the absences). A code that its catalogue lacks (province, country, grade word,
// ability, observation) prints as it stands. Throws tz::Error.
tz::report::ReportDocument evaluationReport(const QSqlDatabase& db, const EvaluationReportRequest& request);

// The teacher's pre-school group of the year (the last one read when several) and its course;
// empty when there is none.
struct PreschoolGroup {
    QString grupo;
    QString curso;
};
PreschoolGroup teacherPreschoolGroup(const QSqlDatabase& db, const QString& dni, const QString& startYear);

// The title of the blank sheet of an evaluation: "Informe de la PRIMERA evaluación" ... "Informe de la
// evaluación FINAL".
QString blankSheetTitle(const QString& nEval);

struct BlankSheetRequest {
    QString anno; // school year
    QString curso;
    QString grupo;
    QString nEval;
    QString centreName;
};

// "Plantilla para calificaciones infantil": per area in use, the abilities of the course and the
// evaluation with 25 empty cells, one per student. Throws tz::Error.
tz::report::ReportDocument blankSheet(const QSqlDatabase& db, const BlankSheetRequest& request);

} // namespace tz::preschool

namespace tz::evaluation {
class GradeGridModel;
}

namespace tz::preschool {

struct Student;

// What the grade and observation listings print about the loaded group.
struct ListingHeader {
    QString grupo;
    QString curso;
    QString anno;       // school year
    QString evaluacion; // evaluation code
    QString tutor;      // the teacher caption of the window
};

// "LISTADO DE NOTAS DEL GRUPO": a page per student with every ability of the grid and its grade
// (empty when not graded), in grid order. `grid` is the grade window's grid (PreschoolGrades).
tz::report::ReportDocument gradeListing(const tz::evaluation::GradeGridModel& grid,
                                        const QList<Student>& students, const ListingHeader& header);

// "LISTADO DE OBSERVACIONES DEL GRUPO": every student with the texts of his observations; a code the
// catalogue lacks prints nothing, as an empty one. `grid` is the observations window's grid.
tz::report::ReportDocument observationListing(const QSqlDatabase& db,
                                              const tz::evaluation::GradeGridModel& grid,
                                              const ListingHeader& header);

} // namespace tz::preschool
