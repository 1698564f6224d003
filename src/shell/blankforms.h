#pragma once

#include "platform/report/reportdocument.h"
#include "platform/ui/reportpreview.h"

#include <optional>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QWidget;

namespace tz::report {
class ReportEvent;
}

// The eight blank paper forms of the main window (reports/shell): data-collection sheets, the
// religion request and image authorisation, absence notes, the record of an evaluation meeting.
// They read no dataset; at most the centre's name and town or the school year is printed.
enum class BlankForm {
    frxrecogida,
    frxrecogidaredu,
    frxRelifotos,
    frxRelifotos1,
    frxjustifaltaalu,
    frxfaltasprofe,
    frxfaltasalu,
    frxactamodel,
};

// What the main window keeps for its blank forms: the centre record and school year they print,
// the print mode of the religion/photo form, and the report events that answer them. The menu
// commands of the main window call the handlers of the same names below.
class BlankForms {
public:
    // The centre record by upper-case field name (DataModuleAlumnos->DatosGenerales()); an
    // empty record prints empty names.
    void setCentre(const QVariantMap& centre) { m_centre = centre; }
    // The school year as the main window shows it.
    void setSchoolYear(const QString& year) { m_schoolYear = year; }
    // "0" both pages, "1" only the religion request, "2" only the image authorisation; empty at
    // start, and then nothing changes.
    void setPrintMode(const QString& mode) { m_printMode = mode; }
    const QString& printMode() const { return m_printMode; }

    static QString templateName(BlankForm form); // "frxRelifotos"
    static QString templateFile(BlankForm form); // "shell/frxrelifotos" under the reports folder
    static tz::ui::PreviewButtons previewButtons(BlankForm form);

    // Prepares the form afresh (the earlier pages are discarded). Throws ReportError.
    tz::report::ReportDocument prepare(BlankForm form) const;
    // Prepares the form and shows it in the preview; errors are shown to the user.
    void preview(BlankForm form, QWidget* parent);

    // Menu handlers.
    void alucompleClick(QWidget* parent) { preview(BlankForm::frxrecogida, parent); }
    void alureduClick(QWidget* parent) { preview(BlankForm::frxrecogidaredu, parent); }
    void Unahoja1Click(QWidget* parent) { preview(BlankForm::frxRelifotos1, parent); }
    void Doshojas1Click(QWidget* parent);
    void opcireliClick(QWidget* parent);
    void SifotosClick(QWidget* parent);
    void Justificantefaltasdelalumnado1Click(QWidget* parent) {
        preview(BlankForm::frxjustifaltaalu, parent);
    }
    void Justificanteausencia1Click(QWidget* parent) { preview(BlankForm::frxfaltasprofe, parent); }
    void modelactaClick(QWidget* parent);

    // Report events.
    void frxRelifotosBeginDoc(tz::report::ReportEvent& event) const;
    std::optional<QVariant> frxRelifotosGetValue(const QString& name) const;
    std::optional<QVariant> frxjustifaltaaluGetValue(const QString& name) const;
    // "CACA": "Curso académico " and the school year (no template asks for it).
    std::optional<QVariant> frxlistodoGetValue(const QString& name) const;

private:
    QVariantMap m_centre;
    QString m_schoolYear;
    QString m_printMode;
};
