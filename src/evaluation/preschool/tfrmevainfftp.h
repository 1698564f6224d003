#pragma once

#include "data/runcontext.h"
#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolwindowparts.h"

#include <memory>
#include <QList>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}
namespace tz::preschool {
class PreschoolGrades;
class PreschoolGridFilter;
} // namespace tz::preschool

// "Evaluación Educación Infantil": the tutor of a pre-school group grades every student on the
// abilities of the pre-school catalogue for one course and evaluation, one student (and optionally
// one area) at a time, with the grade buttons; the grades travel in the group's pre-school grade file
// on the server and are kept in `vdrinfevaluacion`.
//
// Grading and saving open only after a load of the chosen course and evaluation that reached the
// server (a download, or the server saying it has no file yet); changing course or evaluation empties
// the grid and forgets it, so no empty grid is ever sent over a good file.
class TFrmevainfftp : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmevainfftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmevainfftp() override;

    // Identifies the teacher as tutor of a pre-school group and, when identified, shows the window
    // modally. Returns whether it was shown.
    // The identification alone: the window's captions and group; true when the teacher tutors a
    // pre-school group this school year.
    bool identificaTutor();

    void FormShow() override;
    void RgcursoClick(int index);
    void CBevalChange(int index);
    void btn_evaluarClick();
    void btn_grabarClick();
    void DBGrid1CellClick(int row);
    void btnValor1Click(const QString& grade);
    void BtnBorrarCClick();
    void BtnBorrarXClick();
    void btnAreaClick();
    void btnTodasAreasClick();
    void btnImprimirClick();

    // What the window holds, for its tests: whether the grid may be graded and saved, the unsaved
    // mark, the loaded selection, and the grade of a row of the grade grid as it shows.
    bool gradingEnabled() const;
    bool isModified() const;
    const tz::evaluation::GroupSelection& loaded() const { return m_loaded; }
    int visibleRows() const;
    QString visibleGrade(int row) const;
    QString visibleItem(int row) const;
    QString chosenType() const { return m_chosenType; }

    QWidget* Rgcurso = nullptr;
    QComboBox* CBgrupos = nullptr;
    QComboBox* CBeval = nullptr;
    QDateEdit* DTPeval = nullptr;
    QLabel* DBannop = nullptr;
    QPushButton* btn_evaluar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QTableView* DBxx = nullptr;
    QList<QPushButton*> btnValor; // btnValor1 to btnValor6
    QPushButton* BtnBorrarC = nullptr;
    QPushButton* BtnBorrarX = nullptr;
    QPushButton* btnArea = nullptr;
    QPushButton* btnTodasAreas = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblalumno = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblaviso2 = nullptr;
    QLabel* P1 = nullptr;

protected:
    void done(int result) override;

private:
    // Edits since the load, or grades saved here and not sent yet.
    bool hasWorkToSend() const;
    bool hasUnsentWork() const override;
    void build();
    void addLine(const QString& line);
    QString selectedCourse() const;
    void forgetLoad();
    void setGradingEnabled(bool enabled);
    void studentChosen(int row);
    void showStudent(int row);
    void applyFilter();
    void moveTo(int visibleRow);
    void removeExchangeFiles();
    void lookUpDate();

    tz::preschool::CourseSelector m_courses;
    std::unique_ptr<tz::evaluation::GradeGridModel> m_grid;
    std::unique_ptr<tz::preschool::PreschoolGrades> m_grades;
    tz::preschool::PreschoolGridFilter* m_filter = nullptr;
    QStandardItemModel* m_students = nullptr;
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
    std::unique_ptr<tz::evaluation::EvaluationCycle> m_cycle;

    tz::evaluation::GroupSelection m_loaded;
    QList<tz::preschool::Student> m_loadedStudents;
    bool m_gradingEnabled = false;
    QString m_currentStudent;
    QString m_chosenType;
    QStringList m_types;
    int m_typeIndex = -1;
    int m_areaPresses = 0;
    int m_lastCourse = -1;
    int m_lastEval = -1;
    bool m_restoring = false;
};
