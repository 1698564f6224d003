/*
 * Shows a plan of last year's file in the plan editor's window. It reads the plan's texts and, for
 * a recovery plan, its area plans before the base class is built.
 */
#include "tfrmplaneslomloeh.h"

#include "lastyearplans.h"

using namespace tz::supportplans;

Tfrmplaneslomloeh::Tfrmplaneslomloeh(const RunContext& context, const PlanDatabase& lastYear,
                                     const PlanEditorRequest& request, QWidget* parent)
    : Tfrmplaneslomloe(context, request, readPlan(lastYear, request), parent) {}

// Static because it runs in the initializer list, before the base exists; "2023/2024" gives anno
// 2023.
Tfrmplaneslomloe::ViewedPlan Tfrmplaneslomloeh::readPlan(const PlanDatabase& lastYear,
                                                         const PlanEditorRequest& request) {
    const QString anno = request.schoolYear.left(4);
    ViewedPlan plan;
    plan.sections = lastyear::sectionsOf(lastYear, {anno, request.numero, request.tipo});
    if (editor::isRecoveryPlan(request.tipo))
        plan.areas = lastYear.materias(anno, request.numero);
    plan.areaSlotsShown = 5;
    return plan;
}
