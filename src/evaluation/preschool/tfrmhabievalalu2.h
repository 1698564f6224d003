#pragma once

#include "data/runcontext.h"
#include "evaluation/common/evaluationwindow.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// "Informe Evaluación Educación Infantil": the tutor picks one of the last six school years, ticks
// evaluations and selects students of his pre-school group of that year, and prints their evaluation
// report from the grades stored in the data folder.
class TFrmhabievalalu2 : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmhabievalalu2(const RunContext& context, QWidget* parent = nullptr);

    // Fills the years, identifies the teacher for the current one and, when identified, shows the
    // window modally. Returns whether it was shown.
    bool identifica();
    // The identification for the selected year and the student list; true when identified.
    bool invocaIdentifica();
    void CbAnnoChange();
    void cargaalumnos();
    void SelecrejillaB(bool select);
    void Btn_todosClick();
    void btnImprimirClick();

    QComboBox* CbAnno = nullptr;
    QListWidget* chkEvaluaciones = nullptr;
    QTableView* GAlumnos = nullptr;
    QPushButton* Btn_todos = nullptr;
    QPushButton* Btn_ninguno = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* RzMemo1 = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblgrupo = nullptr;

private:
    QStandardItemModel* m_students = nullptr;
    bool m_identified = false;
};
