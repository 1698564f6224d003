#pragma once

#include <QString>

class QWidget;
struct RunContext;

namespace tz::supportplans {
class PlanDatabase;
}

namespace tz::supportplans {

// What the support hub hands the plan editor for "Cumplimentar / Modificar Plan".
struct PlanEditorRequest {
    QString schoolYear; // the plan's school year, "2024/2025"; its first four characters are the plan's year
    QString numero;     // the student
    QString tipo;       // "102", "103" or "104"
    QString programme;  // the programme's name, shown upper-cased as the heading
    QString alumno;     // the student as the hub lists them ("Ape1 Ape2, Nombre"): heading and file names
    QString tutorLine;  // the hub's teacher line ("Tutor autorizado: ..."), printed as the signer
};

// Opens the plan editor modally on the group's plan file (the hub's open `BASEDATOS`). Every edit it
// commits marks the file unsent. Returns true when "GUARDAR" was pressed at least once: the hub then
// has changes to send. A file that cannot be read is told to the user, and false returned.
bool openPlanEditor(QWidget* parent, const RunContext& context, PlanDatabase& plans,
                    const PlanEditorRequest& request);

} // namespace tz::supportplans
