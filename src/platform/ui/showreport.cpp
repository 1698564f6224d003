#include "showreport.h"

#include "avisos.h"
#include "platform/sys/error.h"

namespace tz::ui {

bool showReport(const ReportPreparer& prepare, PreviewButtons buttons, QWidget* parent) {
    report::ReportDocument document;
    try {
        document = prepare();
    } catch (const tz::Error& error) {
        Avisos::current().error(parent, error.message());
        return false;
    }
    ReportPreview preview(std::move(document), parent, buttons);
    preview.exec();
    return true;
}

} // namespace tz::ui
