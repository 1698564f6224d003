#pragma once

#include "data/runcontext.h"
#include "platform/ui/showreport.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace tz {
class Error;
}

// The school's results statistics of one evaluation of the current school year: the pass/fail
// tallies per course, or the grade distribution of the primary courses by area. Each command of
// the main window shows one of its print buttons. The grade distribution of the secondary courses
// by subject has a print button that no command shows; its handler is also the window's hidden
// command "Btn_impesoClick", there for whoever shows it. It only reads.
class TFrmESTADIScen : public QDialog {
    Q_OBJECT

public:
    // Which report the window's command prints.
    enum class Informe { Aprobados, Primaria };

    TFrmESTADIScen(const RunContext& context, Informe informe, QWidget* parent = nullptr);

    void FormShow();
    void Btn_AprosusClick();
    void Btn_imppriClick();
    void Btn_impesoClick();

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
    // A computation that failed: the notice goes and the error is told.
    void falla(const tz::Error& error);
    // A computation that worked: the notice goes, its warnings are told and its report previewed.
    void muestra(const QStringList& warnings, const tz::ui::ReportPreparer& prepare, const QString& title);

    RunContext m_context;
    bool m_shown = false;
};
