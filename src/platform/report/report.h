#pragma once

#include "platform/report/reportbindings.h"
#include "platform/report/reportdocument.h"

#include <memory>

namespace tz::report {

struct ReportTemplate;
class TextMeasurer;

// A template with what a window hands it, ready to be prepared into pages:
//
//     Report report(templatePath(QStringLiteral("shell/frxjustifaltaalu")));
//     report.setVariableHandler([&](const QString& name) -> std::optional<QVariant> {
//         if (name == u"anno") return schoolYear;
//         return std::nullopt;
//     });
//     ReportDocument pages = report.prepare();
//
// Preparing checks first that every dataset, field, variable and event the template names is
// supplied, and throws ReportError naming the template and the missing name otherwise.
class Report {
public:
    explicit Report(const QString& templatePath);
    explicit Report(std::shared_ptr<const ReportTemplate> reportTemplate);
    ~Report();
    Report(Report&&) noexcept;
    Report& operator=(Report&&) noexcept;

    const ReportTemplate& reportTemplate() const { return *m_template; }

    void setDataset(const QString& name, RowSet rows);
    void setVariable(const QString& name, const QVariant& value);
    void setVariableHandler(VariableHandler handler);
    void setEventHandler(const QString& event, EventHandler handler);

    ReportDocument prepare();
    // Prepares and adds the pages after those of `document` (their page numbers stay their own).
    void prepareInto(ReportDocument& document);

private:
    std::shared_ptr<const ReportTemplate> m_template;
    ReportBindings m_bindings;
    std::unique_ptr<TextMeasurer> m_measurer;
};

} // namespace tz::report
