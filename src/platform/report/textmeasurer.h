#pragma once

#include "platform/report/fontstyle.h"

#include <memory>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <vector>

namespace tz::report {

// Measures text in millimetres the same way on every machine and device: fonts without hinting,
// measured at a fixed high resolution. Widths are cached per font, so the labels that repeat on
// every page are measured once. Needs a QGuiApplication.
class TextMeasurer {
public:
    struct Metrics {
        double ascent = 0, descent = 0, lineHeight = 0;
    };
    struct Line {
        QString text;
        double width = 0;
    };

    TextMeasurer();
    ~TextMeasurer();

    const Metrics& metrics(const FontStyle& font);
    double width(const FontStyle& font, const QString& text);

    // Breaks `text` into lines no wider than `width`: at '\n', and with `wrap` at blanks; a word
    // longer than a line is cut between characters.
    std::vector<Line> lines(const FontStyle& font, const QString& text, double width, bool wrap);

    // The QFont that draws `font`: its drawing family (Liberation Sans for Arial), size and style,
    // hinting off.
    static QFont qfont(const FontStyle& font);

private:
    struct Entry;
    Entry& entry(const FontStyle& font);
    double wordWidth(Entry& e, const QString& word);
    void wrapParagraph(Entry& e, const QString& paragraph, double width, std::vector<Line>& out);

    QHash<FontStyle, std::shared_ptr<Entry>> m_entries;
    Entry* m_last = nullptr;
    FontStyle m_lastSpec;
};

} // namespace tz::report
