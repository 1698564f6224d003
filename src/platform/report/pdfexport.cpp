#include "pdfexport.h"

#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporterror.h"
#include "platform/sys/error.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <QBuffer>
#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace tz::report {

namespace {

QPageSize pageSize(const LaidOutPage& page) {
    return QPageSize(QSizeF(page.width, page.height), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// QPdfWriter compresses every page through two buffers of 10 MB that it takes and frees page by page.
// With glibc's own thresholds each pair lands at the top of the heap and is handed back to the system
// as soon as it is freed, so every page of the PDF grows and shrinks the heap by 20 MB and faults its
// memory in afresh: about half the time of a long PDF. Keeping up to 64 MB free at the top lets each
// page reuse the last one's buffers; only the part a page's content touches stays resident, and
// malloc_trim() (the working-set trimming after each window) still gives all of it back.
void reusePageBuffers() {
#if defined(__GLIBC__)
    static const bool set = [] {
        // Both are set: setting one freezes the other at its start-up value (128 KiB), which would
        // send the 10 MB buffers to mmap and back for every page.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)set;
#endif
}

} // namespace

PdfPages::PdfPages(QIODevice* device) : m_writer(std::make_unique<QPdfWriter>(device)) {
    reusePageBuffers();
    m_writer->setCreator(QStringLiteral("Tizanova"));
    m_writer->setResolution(720);
    m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
}

PdfPages::~PdfPages() {
    // The painter ends before its writer goes.
    m_painter.reset();
}

void PdfPages::setTitle(const QString& title) {
    m_title = title;
    m_titled = true;
}

void PdfPages::add(const ReportDocument& document) {
    if (document.pageCount() == 0)
        return;
    if (!m_painter) {
        // The writer takes its title and first page size before drawing starts.
        m_writer->setTitle(m_titled ? m_title : document.title);
        m_writer->setPageSize(pageSize(document.pages().front()));
        m_painter = std::make_unique<QPainter>(m_writer.get());
    }
    PagePainter pages(document);
    for (int i = 0; i < document.pageCount(); ++i) {
        if (m_pages > 0) {
            m_writer->setPageSize(pageSize(document.pages()[size_t(i)]));
            m_writer->newPage();
        }
        pages.paint(*m_painter, i);
        ++m_pages;
    }
}

void PdfPages::end() {
    if (!m_painter) {
        m_writer->setTitle(m_title);
        m_painter = std::make_unique<QPainter>(m_writer.get());
    }
    m_painter->end();
}

QByteArray pdfBytes(const ReportDocument& document) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        PdfPages pages(&buffer);
        pages.add(document);
        pages.end();
    }
    return buffer.data();
}

void writePdf(const ReportDocument& document, const QString& path) {
    PdfFile file(path);
    file.add(document);
    file.finish();
}

PdfFile::PdfFile(const QString& path) : m_path(path), m_file(std::make_unique<QSaveFile>(path)) {
    if (!m_file->open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("No se puede escribir el fichero %1: %2")
                        .arg(native(path), m_file->errorString()));
    m_pages = std::make_unique<PdfPages>(m_file.get());
}

PdfFile::~PdfFile() {
    // Whatever the pages still write goes to the temporary file, which the unfinished save discards.
    m_pages.reset();
}

void PdfFile::finish() {
    if (m_pages->pageCount() == 0)
        throw ReportError(
            QStringLiteral("No se guarda %1: el informe no tiene ninguna página.").arg(native(m_path)));
    m_pages->end();
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!m_file->commit())
        throw Error(QStringLiteral("No se puede guardar el fichero %1: %2")
                        .arg(native(m_path), m_file->errorString()));
}

} // namespace tz::report
