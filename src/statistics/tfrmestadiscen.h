#pragma once

#include "data/runcontext.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// The school's results statistics of one evaluation of the current school year: the pass/fail
// tallies per course, or the grade distribution of the primary courses by area. Each command of
// the main window shows one of its print buttons. It only reads.
class TFrmESTADIScen : public QDialog {
    Q_OBJECT

public:
    // Which report the window's command prints.
    enum class Informe { Aprobados, Primaria };

    TFrmESTADIScen(const RunContext& context, Informe informe, QWidget* parent = nullptr);

    void FormShow();
    void Btn_AprosusClick();
    void Btn_imppriClick();

    QLabel* lanno88;
    QComboBox* CBe;
    QPushButton* Btn_Aprosus;
    QPushButton* Btn_imppri;
    QPushButton* Btn_impeso;
    QPushButton* RzBitBtn1;
    QLabel* laviso;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void aviso(bool shown);

    RunContext m_context;
    bool m_shown = false;
};
