#pragma once

#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/primary/primarygradestore.h"
#include "platform/report/reportdocument.h"

#include <functional>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QModelIndex;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tz::evaluation::primary {

class TutorGradeCycle;
struct ListadoValues;

// What the primary tutor grade windows of every law share on the frame: the choice of group, course
// and evaluation with the evaluation date; the group grade file's load and save through
// TutorGradeCycle behind the "Cargando datos..." and "Enviando datos..." notices; the grid of the
// areas and the grid of the free area beside it, and the moves of their current cell; the report
// cards of the chosen group. Each law's window adds its columns, its views, its entry buttons and its
// rules.
class TutorGradeWindow : public EvaluationWindow {
    Q_OBJECT

public:
    // The selection of the current load (empty before the first).
    const GroupSelection& seleccion() const { return m_selection; }
    // The role of the chosen item: "TUT" or the specialist's subject.
    QString rol() const;
    GradeGridModel* grid() const { return m_grid; }
    bool bloqueoEspecialidades() const { return m_bloqueoEspecialidades; }
    // What the grade listing shows of the window's choice.
    ListadoValues valoresListado() const;

    // Empties the current cell's grade.
    void BtnBorrarCClick();
    // The choice's handlers, which each law's window has.
    virtual void CBgruposChange(int index) = 0;
    // A course option chosen, by hand or for a group of one course.
    virtual void RgcursoClick(int option) = 0;
    virtual void CBevalChange(int index) = 0;
    // The promotion buttons: the current student promotes, does not, every student promotes.
    virtual void BtnProClick() = 0;
    virtual void BtnNProClick() = 0;
    virtual void BtnProtoClick() = 0;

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
    QLabel* carga = nullptr;
    QProgressBar* Progreso = nullptr;
    QPushButton* btn_evaluar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* BtnBorrarC = nullptr;
    QPushButton* BtnBorrarX = nullptr;
    QTableView* DBpri = nullptr;
    QTableView* DBpri2 = nullptr;

protected:
    // What tells one law's window from the other's.
    struct Law {
        QString identificationWord; // "eva6", "eva"
        QString transferWord;       // "notas6", "notas"
        QList<GridColumn> columns;
        int mainColumns = 0;       // the columns before the free area's, which DBpri2 shows alone
        const char* loadingNotice; // the names of the "Cargando datos..." and "Enviando datos..."
        const char* sendingNotice; // labels of P1
    };
    TutorGradeWindow(const RunContext& context, QWidget* parent, const Law& law);
    ~TutorGradeWindow() override;

    QLabel* loadingNotice() const { return m_notices.loading; }
    QLabel* sendingNotice() const { return m_notices.sending; }
    // The row of the selection controls; `lastColumn` and beyond are free for the window's own.
    QGridLayout* selectionRow() const { return m_selectionRow; }
    // The two grids, their name column `nameWidth` wide and every other `widthOf(column)`.
    void buildGrids(int nameWidth, const std::function<int(int column)>& widthOf);
    // The bar of the promotion buttons "P", "NP" and "TODOS".
    QWidget* promotionBar(int minimumWidth = 50);
    // The choice's controls to their handlers; `load` on "(1) CARGAR DATOS" and on a click of the
    // window's free background while it could be pressed, `save` on "(2) GRABAR".
    void connectCommands(const std::function<void()>& load, const std::function<void()>& save);
    // The window's layout from top to bottom: the selection, the teacher, `commands`, `views`,
    // `entry`, the notices, `grids` and the status memo.
    void layOut(QLayout* commands, QWidget* views, QLayout* entry, QLayout* grids);

    // The first-show steps both laws take: a fresh window with nothing chosen and every command off
    // but the group choice, and whether the centre grades the free area (`keptFreeArea`: the window's
    // memory of the last answer, used and left as it is when the centre's settings do not say).
    // False when the window may not edit the centre's data (it then closes).
    bool prepareFirstShow(bool& keptFreeArea);

    // The course of the chosen option ("P1" to "P6"); empty when none is chosen.
    QString courseChosen() const;
    // The load's checks of the choice and the reload question (`reloading` runs once it is
    // answered); the selection to load, or none.
    std::optional<GroupSelection> selectionToLoad(const std::function<void()>& reloading = {});
    // Loads the group file of `selection` behind the loading notice; `alsoFetch` runs while it shows.
    // False when nothing was loaded (the cycle then holds no file and the save is off).
    bool loadGroupFile(const GroupSelection& selection, const std::function<void()>& alsoFetch = {});
    // Asks, then saves the loaded selection behind the sending notice: `refreshGrid` takes the other
    // teachers' columns of a newer server copy, `writeGrid` writes the grid into the tables.
    void saveGroupFile(const std::function<void(const QList<GroupGradeFile::Line>&)>& refreshGrid,
                       const std::function<void()>& writeGrid);
    // The report cards of the chosen group, course and evaluation.
    void reportCardsClick();
    // The grade listing `make` gives of the grid, previewed; the grid's first row current afterwards.
    void printGrades(const std::function<tz::report::ReportDocument()>& make);

    // The steps of a change of the choice that both laws take. Each asks the cycle's question when
    // work would be discarded, puts the previous choice back when the teacher says no, and returns
    // whether the change goes on.
    // The group chosen at `index`: its code into lblgrupo and lblgrupo2.
    bool changeGroup(int index);
    // The courses the group holds: one is taken at once, with `rule` (refused: `refusal` is told and
    // nothing else done; false returned); several are offered in Rgcurso as `offered` says, none
    // chosen and the grid emptied.
    struct CourseRule {
        bool refused = false;
        int option = 0;
    };
    bool offerCourses(const QStringList& courses, const std::function<bool(int option)>& offered,
                      const std::function<CourseRule(const QString& course)>& rule, const QString& refusal);
    // The role of the chosen item: a tutor gets the delete-all button and, unless the centre lets
    // the tutor grade the specialists' areas, their columns locked; a specialist the date. Returns
    // whether it is the tutor.
    bool takeRole(const QString& item);
    // The course option chosen by hand; `noneMessage` when there is none.
    bool changeCourse(int option, const QString& noneMessage);
    bool changeEvaluation(int index);
    // Fills the grid from `load` behind the "Cargando..." notice: `editable` and `locked` columns, the
    // rows in name order, and a word when there are no pupils or some are finalised. False when the
    // tables could not be read (told).
    bool fillGrid(const std::function<PrimaryGradeStore::Loaded()>& load, const QStringList& editable,
                  const QStringList& locked);
    // Empties the current student's grades that the teacher sees (of the columns before `end`): in the
    // free area's view its one column, never the areas' columns hidden behind it.
    void clearStudent(int end);

    // The grid whose cell the entry buttons fill: DBpri2 in the free area's view.
    virtual bool inFreeAreaView() const = 0;
    // The guards of a column of DBpri entered, by a click or by the keyboard: the cursor never rests
    // where the view forbids it.
    virtual void DBpriColEnter(const QModelIndex& index) = 0;
    // DBpri2 keeps the free area's column selected.
    void DBpri2ColEnter(const QModelIndex& index);
    QTableView* entryView() const;
    int primeraColumnaVisible() const;
    int currentRow() const;
    QString currentField() const;
    void selectColumn(int column);
    // Whether the cell may take an entry: not the name, editable, not locked, and the area taken.
    bool takesEntry(const QModelIndex& index) const;

    void identified(const Identification& found) override;
    void closing() override;
    // Unsaved edits, or cells of the loaded file that this computer has not sent yet.
    bool hasUnsentWork() const override;
    void keepUnsavedWork() override;
    // `FormHide`: the group list and the selections go with the window.
    void hideEvent(QHideEvent* event) override;

    GradeGridModel* m_grid = nullptr;
    TutorGradeCycle* m_tutorCycle = nullptr;
    GroupSelection m_selection;
    bool m_bloqueoEspecialidades = false;
    bool m_conOptast = false;
    int m_grupoAnterior = -1;
    int m_evalAnterior = -1;
    int m_cursoAnterior = -1;

private:
    // The grid's fields that the teacher's work can fill: every column but the key and the name.
    QStringList workFields() const;

    Law m_law;
    QGridLayout* m_selectionRow = nullptr;
    Notices m_notices;
};

} // namespace tz::evaluation::primary
