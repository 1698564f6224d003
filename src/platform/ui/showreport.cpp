/*
 * Runs a preparer and shows its document in a modal preview. A thrown tz::Error becomes an error
 * message instead, and any problems the document lists are warned about first.
 */
#include "showreport.h"

#include "avisos.h"
#include "platform/sys/error.h"

namespace tz::ui {

bool showReport(const ReportPreparer& prepare, PreviewButtons buttons, QWidget* parent,
                const QString& title) {
    report::ReportDocument document;
    try {
        document = prepare();
    } catch (const tz::Error& error) {
        Avisos::current().error(parent, error.message());
        return false;
    }
    if (!title.isEmpty())
        document.title = title;
    // The problems are joined one per line.
    if (!document.problems.isEmpty())
        Avisos::current().warn(
            parent,
            QStringLiteral("El informe se ha preparado, pero:\n\n%1").arg(document.problems.join(u'\n')));
    ReportPreview preview(std::move(document), parent, buttons);
    preview.exec();
    return true;
}

} // namespace tz::ui
