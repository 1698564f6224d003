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

// The file name a save or an export offers for a report titled `title` ("Boletines P3A 3ª
// evaluación") with the given suffix ("pdf"): the title as the teacher reads it, less what a file
// name cannot carry here or on the school's other computers (control characters and
// \ / : * ? " < > |, which become "-" or go; dots and blanks at either end), runs of blanks made
// one, at most 100 characters; "informe" when nothing is left.
QString fileNameFor(const QString& title, const QString& suffix);

// Writes the document in the format to `path`, atomically. Throws ReportError naming the file.
void exportDocument(const ReportDocument& document, ExportFormat format, const QString& path);

} // namespace tz::report
