#pragma once

#include "supportplans/editor/tfrmplaneslomloe.h"

// Last year's plan, read-only: the editor's tabs, five area slots (every area plan in print), and the
// same print, PDF and Word outputs.
class Tfrmplaneslomloeh : public Tfrmplaneslomloe {
    Q_OBJECT

public:
    // `request.schoolYear` is the plan's school year ("2023/2024"); `lastYear` the file that holds it.
    Tfrmplaneslomloeh(const RunContext& context, const tz::supportplans::PlanDatabase& lastYear,
                      const PlanEditorRequest& request, QWidget* parent = nullptr);

private:
    static ViewedPlan readPlan(const tz::supportplans::PlanDatabase& lastYear,
                               const PlanEditorRequest& request);
};
