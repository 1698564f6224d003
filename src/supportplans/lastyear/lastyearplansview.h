#pragma once

#include <optional>
#include <QString>

class QWidget;
struct RunContext;

namespace tz::supportplans {
class PlanDatabase;
}

namespace tz::supportplans {

// What the support hub hands the list of a student's plans of last year.
struct LastYearPlansRequest {
    QString schoolYear;   // the current school year, "2025/2026"
    QString numero;       // the student
    QString alumno;       // the student as the hub lists them
    QString lastYearFile; // last year's plan file of the student's former group (fetched by the hub)
};

// The plan copied into the current group's file.
struct CopiedPlan {
    QString tipo;
    QString numero;
};

// Opens the list of the student's plans in last year's file modally, with its viewer and its copy
// into the current year's plans (`plans`: the hub's open connection to the group's file). Returns
// the copied plan when one was copied: the file then holds the plan and the student's enrolment in
// its type, and the hub has changes to send, refreshes its lists and selects that plan type.
std::optional<CopiedPlan> openLastYearPlans(QWidget* parent, const RunContext& context, PlanDatabase& plans,
                                            const LastYearPlansRequest& request);

} // namespace tz::supportplans
