#pragma once

#include <QByteArray>
#include <QString>

namespace tz::report {

class ReportDocument;

// WordprocessingML (DOCX) zipped with libzip. Each text is a paragraph in a frame at its place on
// the page, so Word and LibreOffice show the page as laid out and the text stays editable; lines,
// boxes and pictures are shapes at their places; check boxes are the characters ☐ and ☒.
QByteArray docxBytes(const ReportDocument& document, const QString& forFile = {});
void writeDocx(const ReportDocument& document, const QString& path);

} // namespace tz::report
