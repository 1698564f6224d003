#pragma once

#include "data/runcontext.h"
#include "individualeval/individualevaluation.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// The launcher of the individualised evaluation entry of year 3 or 6: the user picks the school year
// whose results are to be entered ("CALIFICAR") or whose record dates are to be stamped ("FECHA del
// acta"), and the entry window opens on it.
class TFrmEvalind : public QDialog {
    Q_OBJECT

public:
    TFrmEvalind(const RunContext& context, tz::individualeval::Level level, QWidget* parent = nullptr);

    // Fills `cba` with the level's school years up to the current one, none chosen.
    void Rellenarcombo();
    void BtnCalificarClick();
    void BtnFechaClick();
    // Opens the entry window in mode "CAL" or "FEC" on the chosen school year.
    void Cargon(const QString& modo);

    QLabel* Lanno160 = nullptr;
    QLabel* Lnivel = nullptr;
    QComboBox* cba = nullptr;
    QPushButton* BtnCalificar = nullptr;
    QPushButton* BtnFecha = nullptr;
    QPushButton* BtnSalir = nullptr;

private:
    RunContext m_context;
    tz::individualeval::Level m_level;
};
