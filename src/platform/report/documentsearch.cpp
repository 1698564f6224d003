/*
 * Finds a searched text in the laid-out lines of a document's pages, and turns each hit into a box
 * on its page, measured with the item's font.
 */
#include "documentsearch.h"

#include "platform/report/reportdocument.h"
#include "platform/report/textmeasurer.h"

namespace tz::report {

std::vector<TextHit> findText(const ReportDocument& document, const QString& text) {
    std::vector<TextHit> hits;
    if (text.isEmpty())
        return hits;
    for (int p = 0; p < document.pageCount(); ++p) {
        const auto& items = document.pages()[size_t(p)].items;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto* item = std::get_if<TextItem>(&items[i]);
            if (!item)
                continue;
            // Each laid-out line is searched on its own, so a match that runs over a line break is
            // not found.
            for (qsizetype l = 0; l < item->lines.size(); ++l) {
                const QString& line = item->lines[l].text;
                // The search resumes after the whole match, so hits never overlap: in "aaa", "aa"
                // is found once, at 0.
                for (qsizetype at = line.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
                     at = line.indexOf(text, at + text.size(), Qt::CaseInsensitive))
                    hits.push_back({p, int(i), int(l), at, text.size()});
            }
        }
    }
    return hits;
}

QRectF hitBox(const ReportDocument& document, const TextHit& hit, TextMeasurer& measurer) {
    const auto& item = std::get<TextItem>(document.pages()[size_t(hit.page)].items[size_t(hit.item)]);
    const TextLine& line = item.lines[hit.line];
    const FontStyle& font = document.font(item.font);
    const TextMeasurer::Metrics& m = measurer.metrics(font);
    const double left = line.x + measurer.width(font, line.text.left(hit.start));
    const double width = measurer.width(font, line.text.mid(hit.start, hit.length));
    // The box rises from the baseline by the font's ascent and drops below it by its descent.
    return {left, line.baseline - m.ascent, width, m.ascent + m.descent};
}

} // namespace tz::report
