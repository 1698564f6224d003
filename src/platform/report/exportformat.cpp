/*
 * Maps each export format to its file suffix, its Spanish display name and its file-dialog filter,
 * builds a file name from a report title, and sends a document to the writer for the chosen
 * format. Each per-format function is a switch over the four formats, so adding a format means
 * adding a case to each of them.
 */
#include "exportformat.h"

#include "platform/report/docxexport.h"
#include "platform/report/pdfexport.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporterror.h"
#include "platform/report/rtfexport.h"
#include "platform/report/xlsxexport.h"

#include <QDir>

namespace tz::report {

QList<ExportFormat> allExportFormats() {
    // The order of this list is the order the formats are returned in: PDF, DOCX, XLSX, RTF.
    return {ExportFormat::Pdf, ExportFormat::Docx, ExportFormat::Xlsx, ExportFormat::Rtf};
}

QString suffix(ExportFormat format) {
    switch (format) {
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    case ExportFormat::Docx:
        return QStringLiteral("docx");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Rtf:
        return QStringLiteral("rtf");
    }
    // Reached only for a value outside the four enumerators, which gets an empty suffix.
    return {};
}

QString formatName(ExportFormat format) {
    switch (format) {
    case ExportFormat::Pdf:
        return QStringLiteral("PDF");
    case ExportFormat::Docx:
        return QStringLiteral("Word (DOCX)");
    case ExportFormat::Xlsx:
        return QStringLiteral("Excel (XLSX)");
    case ExportFormat::Rtf:
        return QStringLiteral("Texto enriquecido (RTF)");
    }
    return {};
}

QString fileFilter(ExportFormat format) {
    switch (format) {
    case ExportFormat::Pdf:
        return QStringLiteral("Documento PDF (*.pdf)");
    case ExportFormat::Docx:
        return QStringLiteral("Documento de Word (*.docx)");
    case ExportFormat::Xlsx:
        return QStringLiteral("Hoja de cálculo de Excel (*.xlsx)");
    case ExportFormat::Rtf:
        return QStringLiteral("Texto enriquecido (*.rtf)");
    }
    return {};
}

// Example: "  a/b: c?.  " becomes "  a-b- c.  " in the loop, "a-b- c." after simplifying, "a-b- c"
// after trimming, and "a-b- c.pdf" with suffix "pdf". Format characters such as zero-width marks
// are dropped, and control characters turn into blanks.
QString fileNameFor(const QString& title, const QString& suffix) {
    constexpr qsizetype kMaxLength = 100;
    QString name;
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'|')
            name += u'-';
        else if (c.isSpace() || c.category() == QChar::Other_Control)
            name += u' ';
        else if (c != u'*' && c != u'?' && c != u'"' && c != u'<' && c != u'>' &&
                 c.category() != QChar::Other_Format)
            name += c;
    }
    name = name.simplified();
    // Trims dots and blanks mixed at either end, so ". . x . ." leaves "x".
    const auto trim = [&name] {
        while (!name.isEmpty() && (name.front() == u'.' || name.front() == u' '))
            name.remove(0, 1);
        while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' '))
            name.chop(1);
    };
    trim();
    // The limit counts UTF-16 units, so a cut can land between the two halves of a surrogate pair;
    // the lone high half is dropped. The trim runs again because the cut can leave a blank or a
    // dot at the end.
    if (name.size() > kMaxLength) {
        name.truncate(kMaxLength);
        if (name.back().isHighSurrogate())
            name.chop(1);
        trim();
    }
    if (name.isEmpty())
        name = QStringLiteral("informe");
    return name + u'.' + suffix;
}

void exportDocument(const ReportDocument& document, ExportFormat format, const QString& path) {
    // Refuses an empty document before any writer is called, so no file is created for it.
    if (document.pageCount() == 0)
        throw ReportError(QStringLiteral("No se guarda %1: el informe no tiene ninguna página.")
                              .arg(QDir::toNativeSeparators(path)));
    switch (format) {
    case ExportFormat::Pdf:
        writePdf(document, path);
        break;
    case ExportFormat::Docx:
        writeDocx(document, path);
        break;
    case ExportFormat::Xlsx:
        writeXlsx(document, path);
        break;
    case ExportFormat::Rtf:
        writeRtf(document, path);
        break;
    }
}

} // namespace tz::report
