#include "pdfexport.h"

#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/files.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace tz::report {

namespace {

QPageSize pageSize(const LaidOutPage& page) {
    return QPageSize(QSizeF(page.width, page.height), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

} // namespace

QByteArray pdfBytes(const ReportDocument& document) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Tizanova"));
        writer.setTitle(document.title);
        writer.setResolution(720);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (document.pageCount() > 0)
            writer.setPageSize(pageSize(document.pages().front()));
        QPainter painter(&writer);
        PagePainter pages(document);
        for (int i = 0; i < document.pageCount(); ++i) {
            if (i > 0) {
                writer.setPageSize(pageSize(document.pages()[size_t(i)]));
                writer.newPage();
            }
            pages.paint(painter, i);
        }
        painter.end();
    }
    return buffer.data();
}

void writePdf(const ReportDocument& document, const QString& path) {
    sys::writeFileAtomically(path, pdfBytes(document));
}

} // namespace tz::report
