#pragma once

#include "data/runcontext.h"
#include "statistics/classlist.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// Blank class lists for grading by hand, in one of three modes: the areas of a primary course and
// group ("G"), the areas of a primary group whatever its courses ("S"), or the key competences of a
// primary or secondary course and group ("C"). It only reads.
class TFrmPriListado0 : public QDialog {
    Q_OBJECT

public:
    TFrmPriListado0(const RunContext& context, tz::statistics::ListMode mode, QWidget* parent = nullptr);

    tz::statistics::ListMode mode() const { return m_mode; }

    void FormShow();
    void cargarcursos();
    void cargagrupospri();
    void CBClispriExit();
    void BtnImprilClick();
    // The list the choices ask for; nothing (and a message) when a choice is missing. Throws tz::Error.
    std::optional<tz::report::ReportDocument> prepara();

    QLabel* Matcom;
    QLabel* Lanno143;
    QLabel* Label5;
    QComboBox* CBClispri;
    QComboBox* CBGlispri;
    QComboBox* CBElispri;
    QCheckBox* cbmat;
    QGroupBox* Rgorden;
    QButtonGroup* orden;
    QPushButton* BtnImpril;
    QPushButton* RzBitBtn1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    RunContext m_context;
    tz::statistics::ListMode m_mode;
    bool m_shown = false;
};
