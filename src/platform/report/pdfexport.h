#pragma once

#include <QByteArray>
#include <QString>

namespace tz::report {

class ReportDocument;

// PDF through QPdfWriter: fonts embedded (subsets), text selectable, one PDF page per laid-out
// page at its own size.
QByteArray pdfBytes(const ReportDocument& document);
void writePdf(const ReportDocument& document, const QString& path);

} // namespace tz::report
