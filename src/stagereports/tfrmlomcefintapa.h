#pragma once

#include "data/runcontext.h"
#include "stagereports/reportstudents.h"
#include "stagereports/tdminfotapa.h"

#include <QDialog>
#include <QList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The end-of-stage reports of any primary course and group, written straight into the school-wide
// report file in the data folder: no identification, and the file never leaves this computer.
class TFrmLOMCEfintapa : public QDialog {
    Q_OBJECT

public:
    explicit TFrmLOMCEfintapa(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmLOMCEfintapa() override;

    // The sections of `Rginforlomloe`, in button order.
    enum Seccion { Evolucion = 0, Medidas = 1, OtrosAspectos = 2, Competencias = 3 };

    const QList<tz::stagereports::ReportStudent>& alumnos() const { return m_alumnos; }
    // The school-wide file while it is open.
    const tz::stagereports::TDMinfotapa& datos() const { return m_dm; }
    QString curso() const;
    QString grupo() const;

    // Handlers, named as the window's design names them.
    void FormShow();
    void RgcursoChanging(int newIndex);
    void CBgrupoChange();
    void btn_alumnosClick();
    void Btn_ValorarClick();
    void Btn_ImprmirClick();
    void BtnSalirClick();

    QLabel* Lanno163 = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // ids 0 to 5: "P1" .. "P6"
    QComboBox* CBgrupo = nullptr;
    QPushButton* btn_alumnos = nullptr;
    QTableWidget* Gaz = nullptr;
    QLabel* LnoHayDatos = nullptr;
    QGroupBox* Rginforlomloe = nullptr;
    QButtonGroup* secciones = nullptr; // Seccion
    QPushButton* Btn_valores = nullptr;
    QPushButton* Btn_imprimir = nullptr;
    QPushButton* RzButton1 = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // Opens the school-wide file (created with its tables when missing); false, told, when it cannot.
    bool openSchoolWideFile();
    void emptyList();

    RunContext m_context;
    tz::stagereports::TDMinfotapa m_dm;
    QList<tz::stagereports::ReportStudent> m_alumnos;
    int m_curso = -1;
    QString m_ultimoGrupo;
    bool m_shown = false;
};
