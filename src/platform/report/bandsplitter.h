#pragma once

#include "platform/report/bandbuilder.h"

namespace tz::report {

class ReportDocument;
class TextMeasurer;

// Cuts a printing of a band that is taller than the room left on a page: the part above the cut
// prints on this page, the rest continues on the next one. A cut never passes through a line of
// text, a picture or a check box; boxes and frames are cut, and a frame closed on both ends is
// closed above the cut and opened again below it.
class BandSplitter {
public:
    BandSplitter(const ReportDocument& document, TextMeasurer& measurer);

    // The lowest cut at or above `room` (from the band's top); 0 when the first line, picture or
    // check box of the band does not fit in `room`.
    double cutAt(const BandInstance& band, double room);

    // Keeps in `band` what lies above `cut` and returns the rest, moved up by `cut`.
    BandInstance split(BandInstance& band, double cut);

    // The part of `text` that the lines after the first `count` show ("" when none): lines break
    // at a blank, which they drop, at a line break, or inside a word too long for a line.
    static qsizetype textOffsetAfterLines(const QString& text, const QVarLengthArray<TextLine, 1>& lines,
                                          qsizetype count);

private:
    double ascent(int font);
    double descent(int font);

    const ReportDocument& m_document;
    TextMeasurer& m_measurer;
};

} // namespace tz::report
