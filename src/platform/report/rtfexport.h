#pragma once

#include <QByteArray>
#include <QString>

namespace tz::report {

class ReportDocument;

// Plain RTF: every text is a paragraph framed at its place on the page (\posx, \posy), lines and
// boxes are drawing shapes, pictures PNG blips, check boxes the characters ☐ and ☒. Text outside
// ASCII goes as \uN escapes, so the file is 7-bit clean.
QByteArray rtfBytes(const ReportDocument& document);
void writeRtf(const ReportDocument& document, const QString& path);

} // namespace tz::report
