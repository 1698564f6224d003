#pragma once

#include "data/runcontext.h"
#include "individualeval/consultation.h"

#include <optional>
#include <QDialog>
#include <QList>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;
class TFrmEvalindi_todos2;

// The consultation of the individualised evaluations of year 3 or 6: one student at a time, current
// or former, with the enrolments in the course and the rows stored for them. For year 6 it opens the
// entry of the global grade or of the partial results of the selected enrolment.
class TFrmEvalindi_todos : public QDialog {
    Q_OBJECT

public:
    TFrmEvalindi_todos(const RunContext& context, tz::individualeval::Level level, QWidget* parent = nullptr);

    // Loads the students of `origen` ("A" current, "H" former) and shows the first one's rows.
    void ALUMNOS(const QString& origen);
    // Lays the entry window out for the numeric global grade.
    void Sexto(TFrmEvalindi_todos2& entry) const;
    // Hides the partial results of the entry window.
    void Noetiquetas(TFrmEvalindi_todos2& entry) const;

    void RBactualClick();
    void RBhistoricoClick();
    void BuscaChange(const QString& text);
    void BtnLimpiarClick();
    void BtnGlobalClick();
    void BtnParcialesClick();

    // What the grids show.
    const QList<tz::individualeval::ListedStudent>& students() const { return m_shown; }
    const QList<tz::individualeval::LevelEnrolment>& enrolments() const { return m_enrolments; }
    const QList<tz::individualeval::StoredResult>& results() const { return m_results; }
    // Selects the listed student and the enrolment row; false when there is no such row.
    bool selectStudent(int row);
    bool selectEnrolment(int row);

    QLabel* Lanno161 = nullptr;
    QLabel* Lcursotexto = nullptr;
    QLabel* Lcurso = nullptr;
    QPushButton* RBactual = nullptr;
    QPushButton* RBhistorico = nullptr;
    QLineEdit* Busca = nullptr;
    QPushButton* BtnLimpiar = nullptr;
    QTableView* Galu = nullptr;
    QTableView* Gmatris = nullptr;
    QTableView* Gcali3 = nullptr;
    QTableView* Gcali6 = nullptr;
    QWidget* PanelBotones = nullptr;
    QPushButton* BtnGlobal = nullptr;
    QPushButton* BtnParciales = nullptr;
    QPushButton* BtnSalir = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

private:
    void showStudents();
    void studentChanged();
    void showResults();
    // The centre test of the year-6 commands; the enrolment when it passes.
    std::optional<tz::individualeval::LevelEnrolment> checkedEnrolment();
    QString currentNumero() const;
    QString currentName() const;
    const tz::individualeval::StoredResult* selectedResult() const;
    // Whether the level's table holds the student's row of the enrolment's year; nothing on an error,
    // which the user has been told.
    std::optional<bool> storedRow(const tz::individualeval::LevelEnrolment& enrolment);
    void openEntry(const tz::individualeval::LevelEnrolment& enrolment, bool partials, bool stored);

    RunContext m_context;
    tz::individualeval::Level m_level;
    QList<tz::individualeval::ListedStudent> m_students;
    QList<tz::individualeval::ListedStudent> m_shown;
    QList<tz::individualeval::LevelEnrolment> m_enrolments;
    QList<tz::individualeval::StoredResult> m_results;
    QStandardItemModel* m_alu = nullptr;
    QStandardItemModel* m_matris = nullptr;
    QStandardItemModel* m_cali = nullptr;
    QString m_origen;
};
