#pragma once

#include "platform/ui/sectioneditor.h"
#include "stagereports/reportsections.h"

#include <QSqlDatabase>

class QLabel;
class QPushButton;

namespace tz::ui {
class LimitedTextEdit;
}

namespace tz::stagereports {

using tz::ui::LimitedTextEdit;

// One text of one student's report, edited in a single box and saved into the group report file:
// the other relevant aspects of the cycle (object name "TFrmevaindi"), the measures of the cycle
// report ("TFrmPropuesta") or the proposed measures of the stage report ("TFrmPropuesta1"). Opening
// it makes sure the student's row exists.
class SingleTextEditor : public tz::ui::SectionEditor {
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

protected:
    bool hasUnsavedText() const override;
    void storeUnsavedText() override;

private:
    void display(const std::optional<std::optional<QString>>& text);
    bool store();

    QSqlDatabase m_report;
    SingleText m_kind;
    SectionStudent m_student;
    bool m_hasRow = false;
    QString m_stored; // the text as last read or stored
};

} // namespace tz::stagereports
