/*
 * A Report pairs a shared, read-only template with the datasets, variables and handlers a window
 * supplies, stored in ReportBindings by lower-case name. prepare() runs a ReportLayout over the
 * template, bindings and a TextMeasurer created on first use, and returns the pages; prepareInto
 * appends them to an existing document.
 */
#include "report.h"

#include "platform/report/reportlayout.h"
#include "platform/report/reporttemplate.h"
#include "platform/report/templateparser.h"
#include "platform/report/textmeasurer.h"

namespace tz::report {

Report::Report(const QString& templatePath) : m_template(loadTemplate(templatePath)) {}
Report::Report(std::shared_ptr<const ReportTemplate> reportTemplate)
    : m_template(std::move(reportTemplate)) {}
Report::~Report() = default;
Report::Report(Report&&) noexcept = default;
Report& Report::operator=(Report&&) noexcept = default;

void Report::setDataset(const QString& name, RowSet rows) {
    // Keys are stored in lower case, as ReportBindings expects; setting the same name again in
    // another case replaces the earlier value.
    m_bindings.datasets.insert(name.toLower(), std::move(rows));
}

void Report::setVariable(const QString& name, const QVariant& value) {
    m_bindings.variables.insert(name.toLower(), value);
}

void Report::setVariableHandler(VariableHandler handler) {
    m_bindings.variableHandler = std::move(handler);
}

void Report::setEventHandler(const QString& event, EventHandler handler) {
    m_bindings.events.insert(event.toLower(), std::move(handler));
}

ReportDocument Report::prepare() {
    // Kept between preparations: a run of report cards prepares one report per student.
    if (!m_measurer)
        m_measurer = std::make_unique<TextMeasurer>();
    ReportLayout layout(*m_template, m_bindings, *m_measurer);
    return layout.run();
}

void Report::prepareInto(ReportDocument& document) {
    document.append(prepare());
}

} // namespace tz::report
