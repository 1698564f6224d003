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
