#pragma once

#include <memory>
#include <QByteArray>
#include <QString>

class QIODevice;
class QPainter;
class QPdfWriter;
class QSaveFile;

namespace tz::report {

class ReportDocument;

// PDF through QPdfWriter: fonts embedded (subsets), text selectable, one PDF page per laid-out
// page at its own size.
QByteArray pdfBytes(const ReportDocument& document);
void writePdf(const ReportDocument& document, const QString& path);

// A PDF drawn on a device as its pages come: each document added goes into the PDF at once and can
// then be dropped, so that a long run of reports (one group's cards after another's) keeps in memory
// only the pages being added.
class PdfPages {
public:
    explicit PdfPages(QIODevice* device);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    // The title of the PDF's metadata; until one is set, the first document added gives its own.
    void setTitle(const QString& title);
    void add(const ReportDocument& document);
    int pageCount() const { return m_pages; }
    // Writes what closes the PDF; nothing can be added afterwards.
    void end();

private:
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QString m_title;
    bool m_titled = false;
    int m_pages = 0;
};

// A PDF file written as its pages come (see PdfPages). The file appears under its name, whole, only
// at finish(): until then the pages go to a temporary file beside it, which is removed when the
// object goes unfinished.
class PdfFile {
public:
    // Throws tz::Error naming the file when it cannot be written there.
    explicit PdfFile(const QString& path);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    void setTitle(const QString& title) { m_pages->setTitle(title); }
    void add(const ReportDocument& document) { m_pages->add(document); }
    int pageCount() const { return m_pages->pageCount(); }
    // Throws ReportError when no page was added, tz::Error naming the file when it cannot be saved.
    void finish();

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<PdfPages> m_pages;
};

} // namespace tz::report
