#pragma once

#include "data/runcontext.h"
#include "lastyearplans.h"
#include "lastyearplansview.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// The plans a student had last year, from the plan file of the student's former group: each can be
// viewed and printed, or copied into the current group's plans as a plan of this year.
class Tfrmplanesalulom : public QDialog {
    Q_OBJECT

public:
    Tfrmplanesalulom(const RunContext& context, tz::supportplans::PlanDatabase& plans,
                     const tz::supportplans::LastYearPlansRequest& request, QWidget* parent = nullptr);
    ~Tfrmplanesalulom() override;

    // The plan copied, once "Copiar plan en el curso actual" has copied one.
    const std::optional<tz::supportplans::CopiedPlan>& copied() const { return m_copied; }
    const QList<tz::supportplans::lastyear::StoredPlan>& plans() const { return m_plans; }

    QLabel* lblalumno = nullptr;
    QTableWidget* grid = nullptr;
    QLabel* emptyNote = nullptr;
    QPushButton* btnver = nullptr;    // "Ver modelo"
    QPushButton* btncopiar = nullptr; // "Copiar plan en el curso actual"
    QPushButton* btncerrar = nullptr; // "SALIR"

    // Reads the list; tells when last year's file is missing.
    void FormShow();
    void btnverClick();
    void btncopiarClick();

private:
    int currentRow() const;

    RunContext m_context;
    tz::supportplans::PlanDatabase& m_current;
    tz::supportplans::LastYearPlansRequest m_request;
    tz::supportplans::PlanDatabase m_lastYear;
    QList<tz::supportplans::lastyear::StoredPlan> m_plans;
    std::optional<tz::supportplans::CopiedPlan> m_copied;
    bool m_shown = false;
};
