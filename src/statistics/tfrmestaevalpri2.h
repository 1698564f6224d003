#pragma once

#include "data/runcontext.h"
#include "statistics/evaluationsheet.h"
#include "statistics/sheetreports.h"

#include <optional>
#include <QDate>
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QWidget;
class SheetModel;

// The primary evaluation sheet of a group the teacher tutors: one evaluation's grades with each
// student's fails and mean and the group's pass rates, means and teachers, or the comparison of
// two evaluations; and their printouts. It only reads.
class TFrmEstaEvalPri2 : public QDialog {
    Q_OBJECT

public:
    explicit TFrmEstaEvalPri2(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmEstaEvalPri2() override;

    // Fills the school years, identifies the teacher as a tutor for the latest and, when that
    // succeeds, shows the window modally. Returns whether it was shown.
    bool identifica();

    // The six school years ending with the one under way on `today` (a school year starts in September).
    static QStringList annos(const QDate& today);
    // Where the course code of each item of the course choice is, in item order.
    static const QStringList& cursos();

    QString cursoElegido() const;
    SheetModel* sabana() const { return m_model; }
    // What the printouts show of the window's choice: a comparison when no evaluation is chosen on the
    // first tab and a later one on the second; nothing when neither is chosen.
    std::optional<tz::statistics::SheetReportValues> valoresInforme() const;

    void FormShow();
    void CbAnnoChange(int index);
    void CBgruposChange(int index);
    void RgcursoClick(int item);
    void CBevalChange(int index);
    void RzPestanasChange(int index);
    void btnCargarEvalClick();
    void CBEvalIChange(int index);
    void CBEvalFChange(int index);
    void btnCompararClick();
    void Limpieza();
    void imprime(tz::statistics::SheetReport report);

    // Controls, named as the window's design names them.
    QLabel* lblAnnoActual;
    QLabel* lblDniProfesor;
    QLabel* lblidentif;
    QComboBox* CbAnno;
    QComboBox* CBgrupos;
    QGroupBox* Rgcurso;
    QButtonGroup* cursosGrupo;
    QComboBox* CBeval;
    QDateEdit* DTPeval;
    QLineEdit* CUmbral;
    QPushButton* btnCargarEval;
    QTabWidget* RzPestanas;
    QComboBox* CBEvalI;
    QComboBox* CBEvalF;
    QPushButton* btnComparar;
    QTableView* gSabana;
    QPushButton* btnInforme;
    QPushButton* btnImprimirSombra;
    QPushButton* btnObservaciones;
    QPushButton* btnSalir;
    QWidget* PanelProgreso;
    QProgressBar* Progreso;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    bool identificacion();
    void habilitaSeleccion(bool identified);
    void deshabilitarcurso();
    void muestraColumnas();
    void cambiaEvaluacion(const QString& evaluacion);
    void cargaHoja(const tz::statistics::SheetRequest& request);
    double umbral() const;

    RunContext m_context;
    SheetModel* m_model = nullptr;
    bool m_libre = false;
    bool m_shown = false;
};
