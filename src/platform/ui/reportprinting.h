#pragma once

class QPrinter;

namespace tz::report {
class ReportDocument;
}

namespace tz::ui {

// Prints the pages the printer's range selects (all when none), each on paper of its own size,
// positioned from the paper's corner. Throws ReportError when the printer cannot start.
void printDocument(const report::ReportDocument& document, QPrinter& printer);

} // namespace tz::ui
