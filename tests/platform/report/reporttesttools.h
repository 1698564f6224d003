#pragma once

// Helpers for tests that look at exported reports with the real tools: poppler's pdftotext and
// pdfinfo, unzip, and LibreOffice for DOCX, XLSX and RTF.

#include <ostream>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <stdexcept>

// GoogleTest prints texts as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tz::test {

// Runs a program and returns its standard output; throws when it fails or times out.
inline QByteArray runTool(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        throw std::runtime_error(
            QStringLiteral("%1 %2 failed: %3")
                .arg(program, args.join(u' '), QString::fromUtf8(process.readAllStandardError()))
                .toStdString());
    }
    return process.readAllStandardOutput();
}

// The text of a PDF in the order it was drawn (-raw), or as laid out on the page.
inline QString pdfText(const QString& pdf, bool drawingOrder = true) {
    QStringList args;
    if (drawingOrder)
        args << QStringLiteral("-raw");
    args << pdf << QStringLiteral("-");
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), args));
}

inline int pdfPages(const QString& pdf) {
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString withoutBlanks(QString text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

// Checks that the labels appear in `text` in this order (blanks ignored on both sides); returns
// the first label not found after the previous one, or an empty string.
inline QString firstLabelOutOfOrder(const QString& text, const QStringList& labels) {
    const QString haystack = withoutBlanks(text);
    qsizetype from = 0;
    for (const QString& label : labels) {
        const qsizetype at = haystack.indexOf(withoutBlanks(label), from);
        if (at < 0)
            return label;
        from = at + withoutBlanks(label).size();
    }
    return {};
}

inline int occurrences(const QString& text, const QString& what) {
    return int(withoutBlanks(text).count(withoutBlanks(what)));
}

// Whether a PDF that another program laid out (LibreOffice) shows the label: its lines may be
// read in another order, so the label may be found in the drawing order, in the page layout or
// in poppler's reading order.
inline bool showsLabel(const QStringList& textsOfOnePdf, const QString& label) {
    for (const QString& text : textsOfOnePdf) {
        if (occurrences(text, label) > 0)
            return true;
    }
    return false;
}

inline QStringList pdfTextEveryWay(const QString& pdf) {
    return {pdfText(pdf, true),
            QString::fromUtf8(
                runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})),
            pdfText(pdf, false)};
}

inline QByteArray zipMember(const QString& archive, const QString& member) {
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
}

// Converts documents to `format` (pdf, odt) with one LibreOffice run (it starts slowly) and a
// private profile; returns the converted paths in the order of `files`. Files must have distinct
// base names.
inline QStringList officeConvert(const QStringList& files, const QString& outDir, const QString& format) {
    const QString profile = QDir(outDir).filePath(QStringLiteral("lo-profile"));
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + profile,
                     QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"),
                     format,
                     QStringLiteral("--outdir"),
                     outDir};
    args += files;
    runTool(QStringLiteral("soffice"), args, 600000);
    QStringList converted;
    for (const QString& file : files)
        converted.append(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + u'.' + format));
    return converted;
}

inline QStringList officeToPdf(const QStringList& files, const QString& outDir) {
    return officeConvert(files, outDir, QStringLiteral("pdf"));
}

} // namespace tz::test
