#pragma once

#include <QString>

namespace tz::report {
class ReportDocument;
}

// A plain-text listing of laid-out pages, one line per item with its place in millimetres (one
// decimal), for golden-file tests: a change in the layout shows up as a readable diff.
QString layoutDump(const tz::report::ReportDocument& document);
