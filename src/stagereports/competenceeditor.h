#pragma once

#include "platform/ui/sectioneditor.h"
#include "stagereports/reportsections.h"

#include <QList>
#include <QSqlDatabase>

class QLabel;
class QPushButton;

namespace tz::ui {
class LimitedTextEdit;
}

namespace tz::stagereports {

using tz::ui::LimitedTextEdit;

// The level reached in each of the eight key competences, in one student's cycle report (object
// name "Tfrmniveladcomp") or stage report ("Tfrmniveladcomp1"): eight texts, saved together by
// replacing the student's rows of the year.
class CompetenceEditor : public tz::ui::SectionEditor {
    Q_OBJECT
public:
    CompetenceEditor(const QSqlDatabase& report, CompetenceReport kind, const SectionStudent& student,
                     QWidget* parent = nullptr);

    static QString designName(CompetenceReport kind);
    // The heading of each text box, in code order.
    static const QStringList& headings();

    void FormShow();
    void BtnGrabComClick(); // "GRABAR  DATOS"
    void BtnSalirClick();

    QLabel* lanno163 = nullptr;
    QLabel* Lnumero = nullptr;
    QLabel* Lalumno = nullptr;
    QList<LimitedTextEdit*> textos; // codes "1" to "8"
    QPushButton* BtnGrabCom = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    bool hasUnsavedText() const override;
    void storeUnsavedText() override;

private:
    QStringList boxTexts() const;
    bool store();

    QSqlDatabase m_report;
    CompetenceReport m_kind;
    SectionStudent m_student;
    QStringList m_stored; // the texts as last read or stored, in code order
};

} // namespace tz::stagereports
