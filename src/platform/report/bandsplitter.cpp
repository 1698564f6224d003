/*
 * Splits a built band at a page break. cutAt() moves a proposed cut up until no text line, check
 * box or picture straddles it. split() then keeps the items above the cut in the band and moves
 * those below into a returned remainder band, shifted up by the cut; lines, rectangles and texts
 * that cross the cut are divided into two pieces. Deferred page-number texts are remapped to their
 * new indexes in whichever part holds them.
 */
#include "bandsplitter.h"

#include "platform/report/reportdocument.h"
#include "platform/report/textmeasurer.h"

namespace tz::report {

namespace {

constexpr double kTolerance = 0.001; // millimetres

// An item that only touches the cut within the tolerance does not straddle it.
bool straddles(double top, double bottom, double cut) {
    return top < cut - kTolerance && bottom > cut + kTolerance;
}

} // namespace

BandSplitter::BandSplitter(const ReportDocument& document, TextMeasurer& measurer)
    : m_document(document), m_measurer(measurer) {}

double BandSplitter::ascent(int font) {
    return m_measurer.metrics(m_document.font(font)).ascent;
}

double BandSplitter::descent(int font) {
    return m_measurer.metrics(m_document.font(font)).descent;
}

// Each straddling item raises the cut to its top, which can make an earlier item straddle, so
// passes repeat until one moves nothing or the cut reaches the tolerance. A text line spans its
// ascent above and its descent below the baseline: with room 100, a baseline at 98, ascent 4 and
// descent 3, the line spans 94 to 101 and the cut goes to 94. The result is 0 when nothing fits.
double BandSplitter::cutAt(const BandInstance& band, double room) {
    double cut = room;
    for (bool moved = true; moved && cut > kTolerance;) {
        moved = false;
        for (const PageItem& item : band.items) {
            const auto avoid = [&](double top, double bottom) {
                if (straddles(top, bottom, cut)) {
                    cut = top;
                    moved = true;
                }
            };
            if (const auto* text = std::get_if<TextItem>(&item)) {
                if (text->lines.isEmpty())
                    continue;
                const double up = ascent(text->font), down = descent(text->font);
                for (const TextLine& line : text->lines)
                    avoid(line.baseline - up, line.baseline + down);
            } else if (const auto* check = std::get_if<CheckItem>(&item)) {
                avoid(check->box.top(), check->box.bottom());
            } else if (const auto* image = std::get_if<ImageItem>(&item)) {
                avoid(image->box.top(), image->box.bottom());
            }
        }
    }
    return std::max(cut, 0.0);
}

// Adds up the characters of the first count lines, also skipping one space or newline after each
// line, clamped to the text's length. Example: "ab cd" wrapped as "ab" and "cd" with count 1 gives
// 3, so the halves are "ab " and "cd".
qsizetype BandSplitter::textOffsetAfterLines(const QString& text, const QVarLengthArray<TextLine, 1>& lines,
                                             qsizetype count) {
    qsizetype at = 0;
    for (qsizetype i = 0; i < count && i < lines.size(); ++i) {
        at = std::min(at + lines[i].text.size(), text.size());
        if (at < text.size() && (text[at] == u' ' || text[at] == u'\n'))
            ++at;
    }
    return at;
}

// Shortens the band in place to the cut and returns the rest, whose height is the remainder, never
// negative.
BandInstance BandSplitter::split(BandInstance& band, double cut) {
    BandInstance rest;
    rest.height = std::max(0.0, band.height - cut);
    band.height = cut;
    std::vector<PageItem> kept;
    // Where each item went, for the texts that wait for the page numbers (-1: not there).
    std::vector<qsizetype> keptAt(band.items.size(), -1), restAt(band.items.size(), -1);
    const auto keep = [&](size_t from, PageItem item) {
        keptAt[from] = qsizetype(kept.size());
        kept.push_back(std::move(item));
    };
    const auto carry = [&](size_t from, PageItem item) {
        // Carried items move up by the cut so they sit relative to the remainder's top.
        translate(item, 0, -cut);
        restAt[from] = qsizetype(rest.items.size());
        rest.items.push_back(std::move(item));
    };
    for (size_t i = 0; i < band.items.size(); ++i) {
        PageItem& item = band.items[i];
        if (auto* line = std::get_if<LineItem>(&item)) {
            const double top = std::min(line->from.y(), line->to.y());
            const double bottom = std::max(line->from.y(), line->to.y());
            if (bottom <= cut + kTolerance) {
                keep(i, std::move(item));
            } else if (top >= cut - kTolerance) {
                carry(i, std::move(item));
            } else {
                // Divides the line where it crosses the cut, keeping the upper end above whichever
                // way it was drawn; top < cut < bottom here, so the two y values differ and the
                // division is defined.
                const double t = (cut - line->from.y()) / (line->to.y() - line->from.y());
                const QPointF at = line->from + t * (line->to - line->from);
                const bool down = line->from.y() < line->to.y();
                PageItem upper = item, lower = item;
                (down ? std::get<LineItem>(upper).to : std::get<LineItem>(upper).from) = at;
                (down ? std::get<LineItem>(lower).from : std::get<LineItem>(lower).to) = at;
                keep(i, std::move(upper));
                carry(i, std::move(lower));
            }
        } else if (auto* rect = std::get_if<RectItem>(&item)) {
            if (rect->box.bottom() <= cut + kTolerance) {
                keep(i, std::move(item));
            } else if (rect->box.top() >= cut - kTolerance) {
                carry(i, std::move(item));
            } else {
                // Each piece is closed at the cut only when the original had both top and bottom
                // edges, so a fully framed box stays framed on each page while an open one stays
                // open.
                const bool closed = rect->frame.top && rect->frame.bottom;
                PageItem upper = item, lower = item;
                std::get<RectItem>(upper).box.setBottom(cut);
                std::get<RectItem>(upper).frame.bottom = closed;
                std::get<RectItem>(lower).box.setTop(cut);
                std::get<RectItem>(lower).frame.top = closed;
                keep(i, std::move(upper));
                carry(i, std::move(lower));
            }
        } else if (auto* text = std::get_if<TextItem>(&item)) {
            if (text->box.bottom() <= cut + kTolerance) {
                keep(i, std::move(item));
                continue;
            }
            if (text->box.top() >= cut - kTolerance) {
                carry(i, std::move(item));
                continue;
            }
            // A line stays above only when its descent ends at or before the cut; every later line
            // goes below.
            const double down = descent(text->font);
            qsizetype above = 0;
            while (above < text->lines.size() && text->lines[above].baseline + down <= cut + kTolerance)
                ++above;
            const qsizetype split = textOffsetAfterLines(text->text, text->lines, above);
            PageItem upperItem = item, lowerItem = item;
            auto& upper = std::get<TextItem>(upperItem);
            auto& lower = std::get<TextItem>(lowerItem);
            upper.box.setBottom(cut);
            upper.lines.resize(above);
            upper.text = text->text.left(split);
            // Each half shows only part of the text, so neither keeps the number.
            upper.number.reset();
            lower.box.setTop(cut);
            lower.lines.remove(0, above);
            lower.text = text->text.mid(split);
            lower.number.reset();
            // A half with no lines is dropped, and with it that half's deferred entry.
            if (!upper.lines.isEmpty())
                keep(i, std::move(upperItem));
            if (!lower.lines.isEmpty())
                carry(i, std::move(lowerItem));
        } else {
            // Pictures and check boxes lie wholly on one side: the cut avoids them.
            const auto* check = std::get_if<CheckItem>(&item);
            const double top = check ? check->box.top() : std::get<ImageItem>(item).box.top();
            // The item goes wholly to the side its top lies on.
            if (top < cut - kTolerance)
                keep(i, std::move(item));
            else
                carry(i, std::move(item));
        }
    }
    std::vector<std::pair<size_t, const ReportObject*>> keptDeferred;
    // A divided item is in both parts, so its deferred entry is copied to each part at its new
    // index.
    for (const auto& [index, object] : band.deferred) {
        if (keptAt[index] >= 0)
            keptDeferred.emplace_back(size_t(keptAt[index]), object);
        if (restAt[index] >= 0)
            rest.deferred.emplace_back(size_t(restAt[index]), object);
    }
    band.items = std::move(kept);
    band.deferred = std::move(keptDeferred);
    return rest;
}

} // namespace tz::report
