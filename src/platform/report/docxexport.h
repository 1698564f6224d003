#pragma once

#include <QByteArray>
#include <QString>

namespace tz::report {

class ReportDocument;

// WordprocessingML (DOCX) zipped with libzip, flowing as a word processor expects: a lone text is a
// paragraph, texts side by side (and framed texts) are rows of one table, lines across are
// paragraph borders; only texts that cover one another keep frames at their places, and other
// lines, boxes and pictures are shapes on the page. Page headers and footers are the document's
// header and footer parts; a report that starts its page numbers again is a section of its own.
// Check boxes are the characters ☐ and ☒.
QByteArray docxBytes(const ReportDocument& document, const QString& forFile = {});
void writeDocx(const ReportDocument& document, const QString& path);

} // namespace tz::report
