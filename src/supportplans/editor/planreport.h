#pragma once

#include "planrecord.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::report {
class ReportDocument;
}

namespace tz::supportplans::editor {

// What the three plan models print. None of them has a dataset: every value comes from here.
struct PlanReportValues {
    QString tipo;
    Sections sections;  // as on screen, trimmed when printed
    QString fechafirma; // "En  <locality>  a   <long date>"
    QString anno;       // the school year the work plan is made for
    QString annoaca;    // the plan's school year
    QString apellidos;  // the student as listed
    QString telefono;
    QString fecha; // date of birth, dd/mm/yyyy
    QString tutor1;
    QString tutor2;
    QString tutor;
    // Recovery plans: the area plans of the page of each slot (area, plan, teacher's name). A slot
    // with both an area and a plan that is more than blanks gets its page.
    std::array<AreaPlan, kAreaSlots> areaPages;
};

// The student's details the models print, from the school's `alumnos`.
struct StudentDetails {
    QString telefono;
    QString fecha;
    QString tutor1;
    QString tutor2;
};
StudentDetails studentDetails(const QSqlDatabase& school, const QString& numero);

// "En  " + the centre's locality (`d_gene`, read now) + "  a   " + the long date of `today`.
QString signaturePlace(const QSqlDatabase& school, const QDate& today);

// The active teachers as the area lists offer them ("ape1 ape2, nomb" and DNI), in Spanish order.
struct Teacher {
    QString name;
    QString dni;
};
QList<Teacher> activeTeachers(const QSqlDatabase& school);
// The teacher's name for a stored DNI; the DNI itself when the teacher is no longer active.
QString teacherName(const QList<Teacher>& teachers, const QString& dni);

// The area pages of a recovery plan from its saved area rows (the first eight), with the teachers'
// names in place of their DNIs.
std::array<AreaPlan, kAreaSlots> areaPagesOf(const QList<AreaPlan>& saved, const QList<Teacher>& teachers);

// Prepares the model of the plan's type. Throws tz::Error.
report::ReportDocument preparePlanReport(const PlanReportValues& values);

// Exports the model to `folder` under the student's sanitised name; returns the file's path.
// `extension` is "pdf" or "docx". Throws tz::Error.
QString exportPlanReport(const PlanReportValues& values, const QString& folder, const QString& extension);

} // namespace tz::supportplans::editor
