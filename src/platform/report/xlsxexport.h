#pragma once

#include <QString>

namespace tz::report {

class ReportDocument;

// One worksheet (libxlsxwriter) with the texts of the pages laid into a grid: objects that start
// at the same distance from the left margin share a column, objects at the same height a row,
// pages follow one another with a page break between them. Numbers are written as numbers,
// always with a decimal point whatever the program's locale.
void writeXlsx(const ReportDocument& document, const QString& path);

} // namespace tz::report
