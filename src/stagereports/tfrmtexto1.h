#pragma once

#include "platform/ui/sectioneditor.h"
#include "stagereports/reportsections.h"

#include <QSqlDatabase>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tz::ui {
class LimitedTextEdit;
}

namespace tz::stagereports {

using tz::ui::LimitedTextEdit;

// The evolution texts of one student's stage report: one text per character of the relevant
// information (psycho-pedagogical, medical, socio-family) that the tutor adds, each edited in the box
// below the list and saved into the group report file.
class TFrmTexto1 : public tz::ui::SectionEditor {
    Q_OBJECT
public:
    TFrmTexto1(const QSqlDatabase& report, const SectionStudent& student, QWidget* parent = nullptr);

    // Handlers, named as the window's design names them.
    void FormShow();
    void RzButton1Click(); // "AÑADIR  TODOS"
    void RzButton2Click(); // "AÑADIR  SELECCIONADO"
    void insertar1();
    void insertar2();
    void insertar3();
    void Btn_ValorarClick(); // "GRABAR MODIFICACIONES"
    void BtnBorraClick();    // "BORRAR  TEXTO"
    void BtnSalirClick();

    QLabel* Lnumero1 = nullptr;
    QLabel* lanno801 = nullptr;
    QLabel* Luno1 = nullptr;
    QLabel* Lcurso1 = nullptr;
    QComboBox* CBcaracter = nullptr;
    QPushButton* RzButton1 = nullptr;
    QPushButton* RzButton2 = nullptr;
    QTableWidget* Gojo = nullptr;
    QGroupBox* GBmodificaciones = nullptr;
    LimitedTextEdit* DBMemo1 = nullptr;
    QPushButton* Btn_Valorar = nullptr;
    QPushButton* BtnBorra = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    bool hasUnsavedText() const override;
    void storeUnsavedText() override;

private:
    void insertar(const QString& codi);
    // Lists the student's rows again and selects the row of `codi` (the first row when empty).
    void refresh(const QString& codi = {});
    // The row the box edits changes: its edited text is stored first.
    void rowChanged(int row);
    void saveEdited();
    void enableEditing();
    QString currentCode() const;
    // The text of the row of `codi` as last read or stored.
    QString storedText(const QString& codi) const;

    QSqlDatabase m_report;
    SectionStudent m_student;
    QList<EvolutionText> m_rows;
    QString m_editedCode; // the character whose text the box shows
    bool m_refreshing = false;
};

} // namespace tz::stagereports
