#pragma once

#include <QByteArray>
#include <QString>

namespace tz::report {

class ReportDocument;

// A prepared report saved as it is (our own format, "Informe preparado de Tizanova (*.tzp)"), to
// be opened again in the preview and printed or exported later with the same pages: fonts,
// pictures, items, outline and notes, compressed. Older or damaged files are refused by name.
QString preparedFileFilter();
QString preparedFileSuffix(); // "tzp"

QByteArray preparedBytes(const ReportDocument& document);
// Throws ReportError naming `file` when the bytes are not a prepared report this program reads.
ReportDocument documentFromPrepared(const QByteArray& bytes, const QString& file);

// Writes atomically; throws tz::Error naming the file.
void savePrepared(const ReportDocument& document, const QString& path);
ReportDocument loadPrepared(const QString& path);

} // namespace tz::report
