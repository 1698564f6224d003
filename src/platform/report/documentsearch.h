#pragma once

#include <QRectF>
#include <QString>
#include <vector>

namespace tz::report {

class ReportDocument;
class TextMeasurer;

// One place where a searched text shows on the pages: within one printed line.
struct TextHit {
    int page = 0;
    int item = 0; // index of the text item on its page
    int line = 0; // line of that item
    qsizetype start = 0, length = 0;
    bool operator==(const TextHit&) const = default;
};

// Every place the text shows, without regard to case, in page and drawing order.
std::vector<TextHit> findText(const ReportDocument& document, const QString& text);

// Where a hit lies on its page, in millimetres.
QRectF hitBox(const ReportDocument& document, const TextHit& hit, TextMeasurer& measurer);

} // namespace tz::report
