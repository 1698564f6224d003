/*
 * Paints one laid-out page of a ReportDocument with any QPainter, turning millimetre coordinates
 * into device pixels from the device's logical DPI. Items are drawn in page order, so later items
 * cover earlier ones. Fonts are cached per document font index inside the PagePainter and are
 * dropped whenever a different DPI is asked for. The painter's state is saved and restored around
 * each page.
 */
#include "pagepainter.h"

#include "platform/report/reportdocument.h"
#include "platform/report/textmeasurer.h"

#include <optional>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace tz::report {

namespace {

// Solid and any other value both give a solid line.
Qt::PenStyle penStyle(LineStyle style) {
    switch (style) {
    case LineStyle::Dash:
        return Qt::DashLine;
    case LineStyle::Dot:
        return Qt::DotLine;
    case LineStyle::Solid:
        break;
    }
    return Qt::SolidLine;
}

// Millimetres to device pixels.
struct Scale {
    // Pixels per millimetre on each axis, for example 96 dpi / 25.4 ≈ 3.78.
    double x, y;
    QPointF point(const QPointF& p) const { return {p.x() * x, p.y() * y}; }
    QRectF rect(const QRectF& r) const { return {r.x() * x, r.y() * y, r.width() * x, r.height() * y}; }
};

QPen pen(const Stroke& stroke, const Scale& s) {
    // The width scales with the horizontal factor but never falls below 0.5 px, so a 0.1 mm line
    // at 96 dpi (0.38 px) is still drawn. Flat caps stop each line exactly at its endpoints
    // instead of extending it by half its width.
    QPen p(stroke.color, std::max(stroke.width * s.x, 0.5), penStyle(stroke.style));
    p.setCapStyle(Qt::FlatCap);
    return p;
}

} // namespace

PagePainter::PagePainter(const ReportDocument& document) : m_document(document) {}

const QFont& PagePainter::font(int index, int dpi) {
    if (dpi != m_fontsDpi) {
        m_fonts.clear();
        m_fontsDpi = dpi;
    }
    auto it = m_fonts.find(index);
    if (it == m_fonts.end())
        it = m_fonts.insert(index, TextMeasurer::qfont(m_document.font(index)));
    return it.value();
}

void PagePainter::paint(QPainter& painter, int index) {
    // The index is not checked; it must lie in [0, pageCount).
    const LaidOutPage& page = m_document.pages()[size_t(index)];
    const QPaintDevice* device = painter.device();
    const Scale s{device->logicalDpiX() / 25.4, device->logicalDpiY() / 25.4};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Starting at -1 makes the first text item set the font; after that, the font is changed only
    // when consecutive texts differ.
    int currentFont = -1;
    // On a screen, glyphs a few pixels wide are placed on whole pixels and a line comes out wider
    // or narrower than laid out; such a line is squeezed or stretched to its measured width, so
    // that it stays inside its box.
    const bool coarse = device->logicalDpiX() < 300;
    // Metrics exist only on a coarse device and are rebuilt on every font change, so they always
    // describe the current font.
    std::optional<QFontMetricsF> metrics;
    for (const PageItem& item : page.items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            if (text->font != currentFont) {
                painter.setFont(font(text->font, device->logicalDpiY()));
                currentFont = text->font;
                if (coarse)
                    metrics.emplace(painter.font(), device);
            }
            painter.setPen(text->color);
            for (const TextLine& line : text->lines) {
                if (line.text.isEmpty())
                    continue;
                const QPointF at(line.x * s.x, line.baseline * s.y);
                // On a fine device drawn stays 0, which sends every line to the plain drawText
                // branch.
                const double drawn = coarse ? metrics->horizontalAdvance(line.text) : 0;
                const double wanted = line.width * s.x;
                // The tolerance is 0.5 %: if 200 px is wanted and 203 px would be drawn, the
                // difference of 3 exceeds 1, so the line is scaled by 200/203; at 200.5 px it is
                // drawn unscaled.
                if (drawn > 0 && std::abs(drawn - wanted) > 0.005 * wanted) {
                    painter.save();
                    // Translating first makes the scaling act from the line's start, so its left
                    // edge and baseline stay in place.
                    painter.translate(at);
                    painter.scale(wanted / drawn, 1);
                    painter.drawText(QPointF(0, 0), line.text);
                    painter.restore();
                } else {
                    painter.drawText(at, line.text);
                }
            }
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            painter.setPen(pen(line->stroke, s));
            painter.drawLine(s.point(line->from), s.point(line->to));
        } else if (const auto* rect = std::get_if<RectItem>(&item)) {
            const QRectF r = s.rect(rect->box);
            // The fill is painted before the frame so that the border lines lie on top of it.
            if (rect->fill.isValid())
                painter.fillRect(r, rect->fill);
            const Frame& f = rect->frame;
            if (!f.any())
                continue;
            painter.setPen(pen(f.stroke, s));
            if (f.left && f.top && f.right && f.bottom) {
                // Clearing the brush stops drawRect from filling the box with a brush left over
                // from the caller or an earlier item.
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
                continue;
            }
            if (f.left)
                painter.drawLine(r.topLeft(), r.bottomLeft());
            if (f.top)
                painter.drawLine(r.topLeft(), r.topRight());
            if (f.right)
                painter.drawLine(r.topRight(), r.bottomRight());
            if (f.bottom)
                painter.drawLine(r.bottomLeft(), r.bottomRight());
        } else if (const auto* check = std::get_if<CheckItem>(&item)) {
            const QRectF r = s.rect(check->box);
            painter.setPen(pen(check->stroke, s));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            if (check->checked) {
                // The cross is inset by 20 % on each side; in a 4 mm box it spans the middle 2.4
                // mm.
                const QRectF in =
                    r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
                painter.drawLine(in.topLeft(), in.bottomRight());
                painter.drawLine(in.bottomLeft(), in.topRight());
            }
        } else if (const auto* image = std::get_if<ImageItem>(&item)) {
            // The image is stretched to fill the whole box, whatever its aspect ratio.
            painter.drawImage(s.rect(image->box), m_document.image(image->image));
        }
    }
    painter.restore();
}

} // namespace tz::report
