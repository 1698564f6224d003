#pragma once

#include "supportplans/editor/planrecord.h"

#include <QList>
#include <QString>

namespace tz::supportplans::lastyear {

// A plan of last year's file as the list shows it.
struct StoredPlan {
    QString anno; // four-digit year of the plan
    QString tipo;
    QString literal; // the plan type's name
};

// The student's plans in last year's plan file, in the file's order. Throws tz::Error.
QList<StoredPlan> plansOf(const PlanDatabase& lastYear, const QString& numero);

// The texts of one plan of last year's file; all empty when the file lacks it.
editor::Sections sectionsOf(const PlanDatabase& lastYear, const editor::PlanKey& key);

enum class CopyOutcome { Copied, AlreadyExists };

// Copies the plan `from` of last year's file into the current group's plan file as the student's plan
// of `currentYear` (four digits): its eight texts, for a recovery plan its area plans without their
// teachers (replacing any the student has this year), and the student's enrolment in the plan type
// when missing; all in one transaction. A plan of that type this year already stops the copy and
// nothing changes. Marks the current file as holding unsent edits. Throws tz::Error.
CopyOutcome copyPlan(const PlanDatabase& lastYear, const editor::PlanKey& from, PlanDatabase& current,
                     const QString& currentYear);

} // namespace tz::supportplans::lastyear
