#pragma once

#include "stagereports/reportsections.h"
#include "stagereports/reportstudents.h"

#include <memory>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>

class QDialog;
class QLabel;
class QTableWidget;
class QWidget;

namespace tz::stagereports {

// What the report hubs share: their courses, their student list and the editor of each section.

// "P1" to "P6": the course buttons' captions, in button order.
const QStringList& reportCourseCodes();

// The sections of a student's report, in the order the hubs list them.
enum class ReportSection { Evolucion = 0, Medidas = 1, OtrosAspectos = 2, Competencias = 3 };

// The editor of one section of the student's report in `report`: the evolution texts, the measures
// (of the stage report when `stage`, of the cycle report otherwise), the other aspects, or the key
// competences (of the stage or the cycle report).
std::unique_ptr<QDialog> sectionEditor(const QSqlDatabase& report, ReportSection section, bool stage,
                                       const SectionStudent& student, QWidget* parent);

// Shows the students' names in the one-column `grid`, the first one current; `empty` ("NO HAY
// DATOS") shows while there are none.
void showStudents(QTableWidget* grid, QLabel* empty, const QList<ReportStudent>& students);

} // namespace tz::stagereports
