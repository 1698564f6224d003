#pragma once

#include "data/runcontext.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace tz::evaluation::primary {
class EvaluationDatesModel;
}

// "Fechas de evaluación": the evaluation dates of the current school year as the central server
// delivered them. The dates belong to the server, so the grid only shows them.
class TFrmEvalFechas : public QDialog {
    Q_OBJECT

public:
    explicit TFrmEvalFechas(const RunContext& context, QWidget* parent = nullptr);

    // Reads the dates of the school year into the grid.
    void FormShow();

    QLabel* Label2 = nullptr;
    QLabel* DBText1 = nullptr; // the current school year
    QTableView* DBGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    RunContext m_context;
    tz::evaluation::primary::EvaluationDatesModel* m_fechas = nullptr;
    bool m_shown = false;
};
