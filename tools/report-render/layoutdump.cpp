/*
 * Lists every laid-out page of a prepared report as plain text. Each page gets a header line with
 * its size, followed by one line for each item. Text items also list each of their lines with its
 * position and content. Items are told apart by trying each variant alternative in turn, and an
 * alternative not tested below writes nothing. Fonts and images are not stored in the items
 * themselves: they are looked up in the document through the handles the items carry.
 */
#include "layoutdump.h"

#include "platform/report/reportdocument.h"

namespace {

using namespace tz::report;

// Fixed notation with one decimal, so 12.345 gives "12.3" and 7 gives "7.0". Rounding hides
// sub-tenth shifts, which keeps the listing stable.
QString mm(double value) {
    return QString::number(value, 'f', 1);
}

// Always prints in the order x, y, width, height, from the rectangle's top-left corner.
QString box(const QRectF& r) {
    return QStringLiteral("%1 %2 %3 %4").arg(mm(r.x()), mm(r.y()), mm(r.width()), mm(r.height()));
}

// Prints the family and point size, then each style flag that is set, in a fixed order (bold,
// italic, underline).
QString font(const FontStyle& f) {
    QString text = QStringLiteral("%1 %2").arg(f.family, QString::number(f.size));
    if (f.bold)
        text += QStringLiteral(" bold");
    if (f.italic)
        text += QStringLiteral(" italic");
    if (f.underline)
        text += QStringLiteral(" underline");
    return text;
}

} // namespace

QString layoutDump(const ReportDocument& document) {
    QString out;
    for (int p = 0; p < document.pageCount(); ++p) {
        const LaidOutPage& page = document.pages()[size_t(p)];
        // Pages are numbered from 1 in the listing, while the loop counts from 0.
        out += QStringLiteral("page %1 %2x%3\n").arg(p + 1).arg(mm(page.width), mm(page.height));
        for (const PageItem& item : page.items) {
            if (const auto* t = std::get_if<TextItem>(&item)) {
                out += QStringLiteral("text %1 [%2]%3\n")
                           .arg(box(t->box), font(document.font(t->font)),
                                t->number ? QStringLiteral(" number=%1").arg(*t->number) : QString());
                for (const TextLine& line : t->lines)
                    out += QStringLiteral("  %1 %2 \"%3\"\n").arg(mm(line.x), mm(line.baseline), line.text);
            } else if (const auto* l = std::get_if<LineItem>(&item)) {
                out += QStringLiteral("line %1 %2 %3 %4\n")
                           .arg(mm(l->from.x()), mm(l->from.y()), mm(l->to.x()), mm(l->to.y()));
            } else if (const auto* r = std::get_if<RectItem>(&item)) {
                out += QStringLiteral("rect %1%2\n")
                           .arg(box(r->box), r->fill.isValid() ? u' ' + r->fill.name() : QString());
            } else if (const auto* c = std::get_if<CheckItem>(&item)) {
                out += QStringLiteral("check %1 %2\n")
                           .arg(box(c->box), c->checked ? QStringLiteral("x") : QStringLiteral("-"));
            } else if (const auto* i = std::get_if<ImageItem>(&item)) {
                // Only the image's pixel size is listed, not its content. This keeps the dump
                // readable and independent of the image bytes.
                const QImage& image = document.image(i->image);
                out += QStringLiteral("image %1 %2x%3\n")
                           .arg(box(i->box))
                           .arg(image.width())
                           .arg(image.height());
            }
        }
    }
    return out;
}
