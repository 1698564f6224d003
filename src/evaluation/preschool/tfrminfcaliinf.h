#pragma once

#include "data/runcontext.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// "Plantilla para calificaciones infantil": prints, for the teacher's pre-school group and a chosen
// evaluation, a blank sheet on which the tutor grades the abilities by hand. It reads only the
// catalogue; it neither downloads nor writes anything.
class Tfrminfcaliinf : public QDialog {
    Q_OBJECT

public:
    explicit Tfrminfcaliinf(const RunContext& context, QWidget* parent = nullptr);

    void FormShow();
    void CBevalChange(int index);
    void btnImprimirClick();

    QLabel* lblGrupo = nullptr;
    QLabel* lblCurso = nullptr;
    QLabel* lblTitulo = nullptr;
    QComboBox* CBeval = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPushButton* btnSalir = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    RunContext m_context;
    QString m_centreName;
    bool m_shown = false;
};
