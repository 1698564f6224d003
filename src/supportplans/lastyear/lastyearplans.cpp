/*
 * Reads a student's plans from last year's plan file, for listing and for viewing. It also copies
 * one of them into the current group's file as a plan of the current year, together with its area
 * plans and the student's enrolment in its type.
 */
#include "lastyearplans.h"

#include "platform/db/database.h"
#include "supportplans/plantypes.h"

namespace tz::supportplans::lastyear {

using editor::kSectionCount;
using editor::PlanKey;
using editor::Sections;

QList<StoredPlan> plansOf(const PlanDatabase& lastYear, const QString& numero) {
    QList<StoredPlan> plans;
    for (const Plan& plan : lastYear.planesAlumno(numero))
        plans.append({plan.anno, plan.tipo, literalPlan(plan.tipo)});
    return plans;
}

Sections sectionsOf(const PlanDatabase& lastYear, const PlanKey& key) {
    Sections sections;
    if (const std::optional<Plan> plan = lastYear.plan(key.anno, key.numero, key.tipo))
        std::copy_n(plan->textos.begin(), kSectionCount, sections.begin());
    return sections;
}

CopyOutcome copyPlan(const PlanDatabase& lastYear, const PlanKey& from, PlanDatabase& current,
                     const QString& currentYear) {
    const QString& numero = from.numero;
    if (current.plan(currentYear, numero, from.tipo))
        return CopyOutcome::AlreadyExists;

    // Texts past the copied sections start empty, so the columns beyond the editor's sections are
    // not carried over.
    Plan copy{currentYear, numero, from.tipo, {}};
    const Sections sections = sectionsOf(lastYear, from);
    std::copy(sections.begin(), sections.end(), copy.textos.begin());
    QList<AreaPlan> areas;
    if (editor::isRecoveryPlan(from.tipo)) {
        // Area plans are read under the old year `from.anno`, have their teachers cleared, and are
        // then written under `currentYear`.
        areas = lastYear.materias(from.anno, numero);
        for (AreaPlan& area : areas)
            area.profesor.clear();
    }

    db::Transaction transaction(current.db());
    current.guardaPlan(copy);
    if (editor::isRecoveryPlan(from.tipo))
        current.guardaMaterias(currentYear, numero, areas);
    // When the student is already enrolled, inscribe returns false; that result is ignored and the
    // outcome is still Copied.
    current.inscribe({currentYear, numero, from.tipo});
    transaction.commit();
    return CopyOutcome::Copied;
}

} // namespace tz::supportplans::lastyear
