/*
 * Previews blank printed forms from report templates, choosing each form's template file, preview
 * buttons and caption. prepare loads the template at "shell/" plus the lowercased name and, for
 * the religion/photo forms and the absence slip, attaches handlers that fill centre data or the
 * school year. showReport receives prepare as a callback to build the document. The religion/photo
 * click handlers set m_printMode to "0", "1" or "2" before previewing; that shared state picks
 * both the caption and which of the two pages the begin-document handler shows.
 */
#include "blankforms.h"

#include "data/rutinas.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/templatelocator.h"
#include "platform/ui/showreport.h"

namespace {

// The key match ignores case. A null value and an absent key both give an empty string, so the
// template never receives a null.
QVariant centreField(const QVariantMap& centre, const QString& field) {
    for (auto it = centre.begin(); it != centre.end(); ++it) {
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value().isNull() ? QVariant(QString()) : it.value();
    }
    return QString();
}

// What the teacher asked for, as the menu names it: the preview's caption and the export's file name.
QString formTitle(BlankForm form, const QString& printMode) {
    // printMode changes only the frxRelifotos caption; every other form has a fixed title.
    switch (form) {
    case BlankForm::frxrecogida:
        return QStringLiteral("Ficha de recogida de datos del alumnado");
    case BlankForm::frxrecogidaredu:
        return QStringLiteral("Ficha de recogida de datos del alumnado reducida");
    case BlankForm::frxRelifotos:
        // For example, mode "1" (opcireliClick) gives the religion-only caption; any mode other
        // than "1" or "2" gives the combined one.
        if (printMode == u"1")
            return QStringLiteral("Elección de religión");
        if (printMode == u"2")
            return QStringLiteral("Autorización de fotos");
        return QStringLiteral("Elección de religión y autorización de fotos");
    case BlankForm::frxRelifotos1:
        return QStringLiteral("Elección de religión y autorización de fotos");
    case BlankForm::frxjustifaltaalu:
        return QStringLiteral("Justificante de faltas del alumnado");
    case BlankForm::frxfaltasprofe:
        return QStringLiteral("Justificante de ausencia del profesorado");
    case BlankForm::frxfaltasalu:
        return QStringLiteral("Faltas del alumnado");
    case BlankForm::frxactamodel:
        return QStringLiteral("Modelo de acta de la sesión de evaluación");
    }
    // Reached only by a value outside the enumerators, which gets an empty caption.
    return {};
}

} // namespace

// Each template name is spelled exactly as its enumerator; frxRelifotosBeginDoc compares against
// this spelling.
QString BlankForms::templateName(BlankForm form) {
    switch (form) {
    case BlankForm::frxrecogida:
        return QStringLiteral("frxrecogida");
    case BlankForm::frxrecogidaredu:
        return QStringLiteral("frxrecogidaredu");
    case BlankForm::frxRelifotos:
        return QStringLiteral("frxRelifotos");
    case BlankForm::frxRelifotos1:
        return QStringLiteral("frxRelifotos1");
    case BlankForm::frxjustifaltaalu:
        return QStringLiteral("frxjustifaltaalu");
    case BlankForm::frxfaltasprofe:
        return QStringLiteral("frxfaltasprofe");
    case BlankForm::frxfaltasalu:
        return QStringLiteral("frxfaltasalu");
    case BlankForm::frxactamodel:
        return QStringLiteral("frxactamodel");
    }
    return {};
}

QString BlankForms::templateFile(BlankForm form) {
    // For example, frxRelifotos gives "shell/frxrelifotos".
    return QStringLiteral("shell/") + templateName(form).toLower();
}

tz::ui::PreviewButtons BlankForms::previewButtons(BlankForm form) {
    using tz::ui::PreviewButton;
    // The four data-collection forms get the short button set and the pupils' absence slip gets
    // its own set; the rest fall through to the full preview.
    switch (form) {
    case BlankForm::frxrecogida:
    case BlankForm::frxrecogidaredu:
    case BlankForm::frxRelifotos:
    case BlankForm::frxRelifotos1:
        return tz::ui::shortPreview();
    case BlankForm::frxjustifaltaalu:
        return PreviewButton::Print | PreviewButton::Zoom | PreviewButton::PageSetup |
               PreviewButton::Navigator | PreviewButton::Export;
    case BlankForm::frxfaltasprofe:
    case BlankForm::frxfaltasalu:
    case BlankForm::frxactamodel:
        break;
    }
    return tz::ui::fullPreview();
}

tz::report::ReportDocument BlankForms::prepare(BlankForm form) const {
    tz::report::Report report(tz::report::templatePath(templateFile(form)));
    switch (form) {
    case BlankForm::frxRelifotos:
    case BlankForm::frxRelifotos1:
        // Both religion/photo forms share the same handlers; the begin-document handler itself
        // skips the one-page form by template name.
        report.setEventHandler(QStringLiteral("frxRelifotosBeginDoc"),
                               [this](tz::report::ReportEvent& e) { frxRelifotosBeginDoc(e); });
        // The handler answers only the names it knows and gives std::nullopt for any other.
        report.setVariableHandler([this](const QString& name) { return frxRelifotosGetValue(name); });
        break;
    case BlankForm::frxjustifaltaalu:
        report.setVariableHandler([this](const QString& name) { return frxjustifaltaaluGetValue(name); });
        break;
    default:
        break;
    }
    return report.prepare();
}

void BlankForms::preview(BlankForm form, QWidget* parent) {
    // The callback captures this, so this object must outlive the preview that calls prepare. The
    // caption is computed now from the current m_printMode.
    tz::ui::showReport([this, form] { return prepare(form); }, previewButtons(form), parent,
                       formTitle(form, m_printMode));
}

void BlankForms::Doshojas1Click(QWidget* parent) {
    m_printMode = QStringLiteral("0");
    // Each mode is set before preview because both the caption and the page handler read
    // m_printMode.
    preview(BlankForm::frxRelifotos, parent);
}

void BlankForms::opcireliClick(QWidget* parent) {
    m_printMode = QStringLiteral("1");
    preview(BlankForm::frxRelifotos, parent);
}

void BlankForms::SifotosClick(QWidget* parent) {
    m_printMode = QStringLiteral("2");
    preview(BlankForm::frxRelifotos, parent);
}

void BlankForms::modelactaClick(QWidget* parent) {
    preview(BlankForm::frxactamodel, parent);
    rutinas::liberaMemoria();
}

// The page choice belongs to the two-page form; the one-page form starts with the same handler
// and keeps its single page.
void BlankForms::frxRelifotosBeginDoc(tz::report::ReportEvent& event) const {
    // Requiring two pages keeps setPageVisible(1, …) within the document.
    if (event.templateName() != templateName(BlankForm::frxRelifotos) || event.pageCount() < 2)
        return;
    if (m_printMode == u"2") {
        event.setPageVisible(0, false);
        event.setPageVisible(1, true);
    } else if (m_printMode == u"1") {
        event.setPageVisible(0, true);
        event.setPageVisible(1, false);
    } else if (m_printMode == u"0") {
        event.setPageVisible(0, true);
        event.setPageVisible(1, true);
    }
}

std::optional<QVariant> BlankForms::frxRelifotosGetValue(const QString& name) const {
    if (name.compare(u"centro", Qt::CaseInsensitive) == 0)
        return centreField(m_centre, QStringLiteral("DENO"));
    if (name.compare(u"loca", Qt::CaseInsensitive) == 0)
        return centreField(m_centre, QStringLiteral("LOCA"));
    return std::nullopt;
}

std::optional<QVariant> BlankForms::frxjustifaltaaluGetValue(const QString& name) const {
    if (name.compare(u"anno", Qt::CaseInsensitive) == 0)
        return m_schoolYear;
    return std::nullopt;
}

std::optional<QVariant> BlankForms::frxlistodoGetValue(const QString& name) const {
    if (name.compare(u"CACA", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Curso académico ") + m_schoolYear;
    return std::nullopt;
}
