#pragma once

#include <QList>
#include <QString>

namespace tz::report {

class ReportDocument;

// The file formats a prepared report is saved as.
enum class ExportFormat { Pdf, Docx, Xlsx, Rtf };

QList<ExportFormat> allExportFormats();
QString suffix(ExportFormat format);     // "pdf"
QString formatName(ExportFormat format); // "PDF", "Word (DOCX)" ...
QString fileFilter(ExportFormat format); // for a file dialog: "Documento PDF (*.pdf)"

// Writes the document in the format to `path`, atomically. Throws ReportError naming the file.
void exportDocument(const ReportDocument& document, ExportFormat format, const QString& path);

} // namespace tz::report
