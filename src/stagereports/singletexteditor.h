#pragma once

#include "stagereports/reportsections.h"

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QPushButton;

namespace tz::stagereports {

class LimitedTextEdit;

// One text of one student's report, edited in a single box and saved into the group report file:
// the other relevant aspects of the cycle (object name "TFrmevaindi"), the measures of the cycle
// report ("TFrmPropuesta") or the proposed measures of the stage report ("TFrmPropuesta1"). Opening
// it makes sure the student's row exists.
class SingleTextEditor : public QDialog {
    Q_OBJECT
public:
    SingleTextEditor(const QSqlDatabase& report, SingleText kind, const SectionStudent& student,
                     QWidget* parent = nullptr);

    // The window's design name for the kind.
    static QString designName(SingleText kind);

    void FormShow();
    void GrabarClick(); // "GRABAR" (RzButton3) or "GRABAR MODIFICACIONES" (Btn_Valorar)
    void BorrarClick(); // "BORRAR  TEXTO" (RzButton4 or BtnBorra)
    void BtnSalirClick();

    QLabel* Lnumero1 = nullptr;
    QLabel* lanno801 = nullptr;
    QLabel* Luno1 = nullptr;
    QLabel* Lcurso1 = nullptr;
    QLabel* heading = nullptr;
    LimitedTextEdit* texto = nullptr;
    QPushButton* grabar = nullptr;
    QPushButton* borrar = nullptr;
    QPushButton* BtnSalir = nullptr;

private:
    void display(const std::optional<std::optional<QString>>& text);

    QSqlDatabase m_report;
    SingleText m_kind;
    SectionStudent m_student;
    bool m_hasRow = false;
};

} // namespace tz::stagereports
