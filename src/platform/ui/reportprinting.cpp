/*
 * Prints a laid-out report through a QPrinter. The printer's page range becomes zero-based page
 * indices, and each page gets a page layout built from its own width and height. A PagePainter
 * then draws the pages one by one on a single QPainter.
 */
#include "reportprinting.h"

#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporterror.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace tz::ui {

namespace {

QPageLayout layoutFor(const report::LaidOutPage& page) {
    const bool landscape = page.width > page.height;
    // QPageSize takes portrait dimensions, so a 297x210 page becomes 210x297 with Landscape
    // orientation.
    const QSizeF portrait = landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

void printDocument(const report::ReportDocument& document, QPrinter& printer) {
    if (document.pageCount() == 0)
        return;
    int from = 0, to = document.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // The printer counts pages from 1, so pages 2 to 5 become indices 1 to 4, clamped to the
        // document; a toPage of 0 runs to the last page.
        from = std::clamp(printer.fromPage() - 1, 0, to);
        to = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : to, from, to);
    }
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(document.pages()[size_t(from)]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw report::ReportError(
            QStringLiteral("No se puede empezar a imprimir en %1.").arg(printer.printerName()));
    report::PagePainter pages(document);
    for (int i = from; i <= to; ++i) {
        if (i > from) {
            // The layout is set before newPage so that the new sheet takes it; the first page's
            // layout was set before the painter began.
            printer.setPageLayout(layoutFor(document.pages()[size_t(i)]));
            printer.newPage();
        }
        pages.paint(painter, i);
    }
    painter.end();
}

} // namespace tz::ui
