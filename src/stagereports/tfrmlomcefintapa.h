#pragma once

#include "stagereports/reporthubparts.h"

class QComboBox;

// The end-of-stage reports of any primary course and group, written straight into the school-wide
// report file in the data folder: no identification, and the file never leaves this computer.
class TFrmLOMCEfintapa : public tz::stagereports::ReportHub {
    Q_OBJECT

public:
    explicit TFrmLOMCEfintapa(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmLOMCEfintapa() override;

    QString curso() const override;
    QString grupo() const override;

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void RgcursoChanging(int newIndex);
    void CBgrupoChange();
    void btn_alumnosClick();
    void Btn_ValorarClick();
    void Btn_ImprmirClick();
    void BtnSalirClick();

    QComboBox* CBgrupo = nullptr;

protected:
    // Closing closes the student list and the file.
    void closing() override;
    // The school-wide file, created with its tables when missing.
    bool openReportFile() override;

private:
    bool stageReport() const;

    int m_curso = -1;
    QString m_ultimoGrupo;
};
