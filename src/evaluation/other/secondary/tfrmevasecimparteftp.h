#pragma once

#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/other/secondary/secondarysubjects.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}

// "Evaluación de secundaria": a lower-secondary subject teacher picks one of the subjects he or she
// teaches in a group, the course and the evaluation; the window fetches that subject's file from the
// school's server folder, merges it into the tables and shows the group's grades and measures of the
// subject, or at the final and extraordinary evaluations of the promotion item the promotion
// decisions. It is a consulting window: it sends nothing, and after a load only the promotion bar
// changes the grid (the decisions stay in the grid). The subject table, the merge and the fills live
// in the secondary logic library; the load is the kit's EvaluationCycle.
class TFrmEvasecimparteftp : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmEvasecimparteftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmEvasecimparteftp() override;

    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    const tz::evaluation::secondary::Subject& materia() const { return m_subject; }
    // The law code of the last load ("4" or "5"); empty before one.
    const QString& ley() const { return m_ley; }
    // Whether the row is shown grey: its student does not take the subject.
    bool filaGris(int row) const;

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void CBgruposChange(int index);
    void RgcursoClick(int option);
    void CBevalChange(int index);
    void btn_evaluarClick();
    void btnImprimirClick();
    void btnBoletinClick();
    void btnSalirClick();
    void BtnProClick();
    void BtnNProClick();
    void BtnProtoClick();
    void DBEsoCellClick(const QModelIndex& index);
    void bloqueacolumnas();
    void barras();
    void bloquea();

    QComboBox* CBgrupos = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // the options "S1" (1) and "S2" (2) of Rgcurso
    QComboBox* CBeval = nullptr;
    QDateEdit* DTPeval = nullptr;
    QLabel* DBannop = nullptr;
    QLabel* DBCODIGO = nullptr;
    QLabel* lblDniProfesor = nullptr;
    QLabel* lblidentif = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblconex = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* P1 = nullptr;
    QLabel* carga = nullptr;
    QProgressBar* Progreso = nullptr;
    QPushButton* btn_evaluar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPushButton* btnBoletin = nullptr;
    QPushButton* btnSalir = nullptr;
    QPushButton* BtnBorrarC = nullptr;
    QWidget* Barra1 = nullptr;
    QPushButton* BtnNP = nullptr;
    QWidget* barra4 = nullptr;
    QWidget* Barra2 = nullptr;
    QWidget* Barra3 = nullptr;
    QTableView* DBEso = nullptr;

protected:
    void identified(const tz::evaluation::Identification& found) override;
    void closing() override;

private:
    QString courseChosen() const;
    tz::evaluation::GroupSelection selection() const;
    void cargaRejilla(const tz::evaluation::GroupSelection& chosen);
    void emptyGrid();
    void showOnly(QWidget* bar);
    // `grabarpromo`: the decision into the current row's promotion and on to the next row.
    void grabarpromo(const QString& nota);
    void selectPromotion(int row);

    tz::evaluation::secondary::Subject m_subject;
    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    tz::exchange::ServerConnection* m_connection = nullptr;
    QString m_fileName;
    QString m_ley;
    int m_alumnos = 0;
    int m_evalAnterior = -1;
};
