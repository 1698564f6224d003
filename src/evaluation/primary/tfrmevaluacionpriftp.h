#pragma once

#include "data/runcontext.h"
#include "evaluation/common/groupselection.h"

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
class QModelIndex;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
namespace primary {
class FormerLawGradeStore;
class TutorGradeCycle;
struct ListadoValues;
} // namespace primary
} // namespace tz::evaluation

// The primary tutor grade window of the former laws: the second, fourth and sixth years of the
// school years graded under law "4" or "5". The tutor of the group, or a specialist for the area
// he or she teaches in it, loads one evaluation from the school's server folder (at the final one
// also the group's honours marks, into `lomcemh`), enters grades, measures, promotion and "LCA" with
// the buttons, and saves under the server lock of the group file. The law of the load decides the
// columns' titles, the grade buttons and what each area holds (formerlaw::leyCarga); the load and save
// are the tutor grade windows' own cycle (primary::TutorGradeCycle) and the grid's rules live in
// primary::formerlaw and primary::FormerLawGradeStore.
class TFrmEvaluacionPRIftp : public QDialog {
    Q_OBJECT

public:
    explicit TFrmEvaluacionPRIftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmEvaluacionPRIftp() override;

    // Identifies the teacher for this window ("eva") and, when that succeeds, shows the window
    // modally. Returns whether it was shown.
    bool identifica();

    // The selection of the current load (empty before the first) and its law ("4", "5"; empty
    // before the first load).
    const tz::evaluation::GroupSelection& seleccion() const { return m_selection; }
    const QString& leyCarga() const { return m_leyCarga; }
    QString rol() const;
    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    bool hayCambios() const;
    // What the grade listing shows of the window's choice.
    tz::evaluation::primary::ListadoValues valoresListado() const;

    // Handlers, named as the window's design names them.
    void FormShow();
    void CBgruposChange(int index);
    void RgcursoClick(int option);
    void CBevalChange(int index);
    void CBevalExit();
    void Btn_evaluarClick();
    void Btn_GrabarClick();
    void RzButton2Click();
    void RzBitBtn2Click();
    void RzBitBtn1Click();
    void RB1Click();
    void RB2Click();
    void RB3Click();
    void RB4Click();
    void RB5Click();
    void RB6Click();
    void RB7Click();
    void RB8Click();
    // The grade buttons of both scales ("IN" to "SB", "1" to "10").
    void gradeClick(const QString& grade);
    void measureClick(const QString& measure);
    void BtnProClick();
    void BtnNProClick();
    void BtnProtoClick();
    void BtnobjsiClick();
    void BtnobjnoClick();
    void btnobjsitoClick();
    void BtnBorrarCClick();
    void BtnBorrarXClick();
    void PlasClick();
    void musClick();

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
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* P1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* carga = nullptr;
    QProgressBar* Progreso = nullptr;
    QPushButton* btn_evaluar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* RzButton2 = nullptr;
    QPushButton* RzBitBtn2 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QGroupBox* Panop = nullptr;
    QRadioButton* RB1 = nullptr;
    QRadioButton* RB2 = nullptr;
    QRadioButton* RB3 = nullptr;
    QRadioButton* RB4 = nullptr;
    QRadioButton* RB5 = nullptr;
    QRadioButton* RB6 = nullptr;
    QRadioButton* RB7 = nullptr;
    QRadioButton* RB8 = nullptr;
    QWidget* Barra1 = nullptr;
    QWidget* Barra2 = nullptr;
    QWidget* Barra3 = nullptr;
    QWidget* Barra4 = nullptr;
    QWidget* Barra8 = nullptr;
    QPushButton* BtnBorrarC = nullptr;
    QPushButton* BtnBorrarX = nullptr;
    QWidget* panepmus = nullptr;
    QCheckBox* Plas = nullptr;
    QCheckBox* mus = nullptr;
    QTableView* DBpri = nullptr;
    QTableView* DBpri2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // `FormHide`: the group list and the selections go with the window.
    void hideEvent(QHideEvent* event) override;
    // The mouse wheel over the window becomes the arrow keys (`ApplicationEvents1Message`).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class View { None, Areas, Measures, Promotion, Overview, Ea, Objectives, EpMu, ProfRef };

    QWidget* buildButtons(const QString& name, const QStringList& captions,
                          const std::function<void(const QString&)>& press);
    void setSaveColour(bool unsaved);
    void limpieza();
    void showView(View view);
    void showColumns(const QList<int>& columns);
    void especialcolums();
    int primeraColumnaVisible() const;
    void selectColumn(int column);
    void cellGuard(const QModelIndex& index);
    void moveTo(int row, int column);
    QString currentField() const;
    int currentRow() const;
    QString courseChosen() const;
    void downloadHonours();

    RunContext m_context;
    tz::evaluation::GroupSelection m_selection;
    QString m_leyCarga;
    std::unique_ptr<tz::evaluation::primary::FormerLawGradeStore> m_store;
    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::primary::TutorGradeCycle* m_tutorCycle = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    View m_view = View::None;
    bool m_bloqueoEspecialidades = false;
    bool m_conOptast = false;
    int m_grupoAnterior = -1;
    int m_evalAnterior = -1;
    int m_cursoAnterior = -1;
    bool m_shown = false;
};
