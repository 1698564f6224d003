#pragma once

#include "reportpreview.h"

#include <functional>

class QWidget;

namespace tz::ui {

// Prepares a report's pages; throws tz::Error with the message for the user when it cannot.
using ReportPreparer = std::function<report::ReportDocument()>;

// The one way a window shows a report: prepares it, then opens the modal preview with the given
// buttons. When preparing fails nothing is shown but the error, through the prompt service; what
// preparing had to leave out (an unreadable picture) is told before the preview opens.
// `title` names the report as the teacher knows it ("Listado de calificaciones P3A 1ª evaluación"):
// the preview's caption and the file name an export offers; without one the template's name is used.
// Returns true when the preview was shown.
bool showReport(const ReportPreparer& prepare, PreviewButtons buttons, QWidget* parent,
                const QString& title = {});

} // namespace tz::ui
