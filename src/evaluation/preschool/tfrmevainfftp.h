#pragma once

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
class TFrmevainfftp : public tz::preschool::PreschoolTutorWindow {
    Q_OBJECT

public:
    explicit TFrmevainfftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmevainfftp() override;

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
    const tz::evaluation::GroupSelection& loaded() const { return m_loaded; }
    int visibleRows() const;
    QString visibleGrade(int row) const;
    QString visibleItem(int row) const;
    QString chosenType() const { return m_chosenType; }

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
    QLabel* lblalumno = nullptr;
    QLabel* lblaviso2 = nullptr;

private:
    // Edits since the load, or grades saved here and not sent yet.
    bool hasWorkToSend() const override;
    void keepUnsavedWork() override;
    void forgetLoad() override;
    void build();
    void setGradingEnabled(bool enabled);
    void studentChosen(int row);
    void showStudent(int row);
    void applyFilter();
    void moveTo(int visibleRow);
    void lookUpDate();

    std::unique_ptr<tz::preschool::PreschoolGrades> m_grades;
    tz::preschool::PreschoolGridFilter* m_filter = nullptr;
    QStandardItemModel* m_students = nullptr;

    tz::evaluation::GroupSelection m_loaded;
    QList<tz::preschool::Student> m_loadedStudents;
    bool m_gradingEnabled = false;
    QString m_currentStudent;
    QString m_chosenType;
    QStringList m_types;
    int m_typeIndex = -1;
    int m_areaPresses = 0;
};
