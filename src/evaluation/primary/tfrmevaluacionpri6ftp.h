#pragma once

#include "data/runcontext.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/primary/primarygradegrid.h"

#include <functional>
#include <memory>
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShortcut;
class QTableView;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
namespace primary {
class PrimaryGradeStore;
class TutorGradeCycle;
struct ListadoValues;
} // namespace primary
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}

// The primary tutor grade window of the current law: the tutor of a primary group, or a specialist
// for the area he or she teaches in it, loads one evaluation of the group from the school's server
// folder, enters grades, measures and promotion with the buttons, and saves: the save takes the
// server lock of the group file, merges what other teachers sent meanwhile, writes the tables and
// sends the file. The grid's rules and the tables live in primary::PrimaryGradeStore and
// primary::columns(); the load and save cycle is the kit's EvaluationCycle.
class TFrmEvaluacionPRI6ftp : public QDialog {
    Q_OBJECT

public:
    explicit TFrmEvaluacionPRI6ftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmEvaluacionPRI6ftp() override;

    // Identifies the teacher for this window ("eva6") and, when that succeeds, shows the window
    // modally. Returns whether it was shown.
    bool identifica();

    // The five lines of the help pop-up.
    static QStringList textoAyuda();

    // The selection of the current load (empty before the first).
    const tz::evaluation::GroupSelection& seleccion() const { return m_selection; }
    QString rol() const;
    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    bool bloqueoEspecialidades() const { return m_bloqueoEspecialidades; }
    bool hayCambios() const;
    // What the grade listing shows of the window's choice.
    tz::evaluation::primary::ListadoValues valoresListado() const;

    // Handlers, named as the window's design names them.
    void FormShow();
    void CBgruposChange(int index);
    void RgcursoClick(int option);
    void CBevalChange(int index);
    void btn_evaluarClick();
    void btn_grabarClick();
    void btnImprimirClick();
    void btnImprimirBoletinClick();
    void btnverClick();
    void RzBitBtn1Click();
    void btnSalirClick();
    void RB1Click();
    void RB2Click();
    void RB3Click();
    void RB8Click();
    void gra(const QString& grade);
    void BtnREClick(const QString& measure);
    void BtnProClick();
    void BtnNProClick();
    void BtnProtoClick();
    void BtnBorrarCClick();
    void BtnBorrarXClick();
    // The edit lock after a load and its release by the key combination.
    void bloquea();
    void desbloquea();

    QComboBox* CBgrupos = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // the six options "P1" to "P6" of Rgcurso
    QComboBox* CBeval = nullptr;
    QDateEdit* DTPeval = nullptr;
    QLabel* DBannop = nullptr;
    QLabel* DBCODIGO = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblconex = nullptr;
    QLabel* lblhora = nullptr;
    QLabel* lblActivado = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* P1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* carga = nullptr;
    QProgressBar* Progreso = nullptr;
    QPushButton* btn_evaluar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPushButton* btnImprimirBoletin = nullptr;
    QPushButton* btnver = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* btnSalir = nullptr;
    QGroupBox* Panop = nullptr;
    QRadioButton* RB1 = nullptr;
    QRadioButton* RB2 = nullptr;
    QRadioButton* RB3 = nullptr;
    QRadioButton* RB4 = nullptr;
    QRadioButton* RB8 = nullptr;
    QWidget* Barra1 = nullptr;
    QWidget* Barra2 = nullptr;
    QWidget* Barra3 = nullptr;
    QPushButton* BtnBorrarC = nullptr;
    QPushButton* BtnBorrarX = nullptr;
    QTableView* DBpri = nullptr;
    QTableView* DBpri2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // `FormHide`: the group list and the selections go with the window.
    void hideEvent(QHideEvent* event) override;

private:
    using View = tz::evaluation::primary::TutorView;

    QWidget* buildButtons(const QStringList& captions, const std::function<void(const QString&)>& press);
    void setSaveColour(bool unsaved);
    bool ask(const QString& question);
    void limpieza();
    void hideGradeColumns();
    void showView(View view);
    void especialcolums();
    void bloqueaColumnas();
    int primeraColumnaVisible() const;
    void selectColumn(int column);
    void cellGuard(const QModelIndex& index);
    // The next cell after an entry in the column `field` of the current row.
    void moveAfterEntry(const QString& field, const QStringList& tutorOrder);
    QString currentField() const;
    int currentRow() const;
    void removeExchangeFiles() const;
    QString courseChosen() const;

    RunContext m_context;
    tz::evaluation::GroupSelection m_selection;
    std::unique_ptr<tz::evaluation::primary::PrimaryGradeStore> m_store;
    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::primary::TutorGradeCycle* m_tutorCycle = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    QShortcut* m_unlock = nullptr;
    QString m_fileName;
    View m_view = View::None;
    bool m_bloqueoEspecialidades = false;
    bool m_conOptast = false;
    int m_grupoAnterior = -1;
    int m_evalAnterior = -1;
    int m_cursoAnterior = -1;
    int m_alumnos = 0;
    bool m_shown = false;
};
