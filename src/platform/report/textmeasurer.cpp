/*
 * Measures text in millimetres by keeping one cached Entry per distinct FontStyle. Each Entry
 * holds the QFont, its metrics taken at 720 dpi on a one-pixel image, the width of a blank and a
 * table of word widths. entry finds or creates that Entry and remembers the last one used;
 * metrics, width and lines all go through it. lines splits text at newlines, and when wrapping is
 * on it passes each paragraph too wide for the line to wrapParagraph, which fills lines greedily
 * word by word.
 */
#include "textmeasurer.h"

#include <QImage>

namespace tz::report {

namespace {

constexpr int kReferenceDpi = 720;
// At 720 dpi one pixel is 25.4 / 720 ≈ 0.0353 mm, so a 100-pixel advance measures about 3.53 mm.
constexpr double kMmPerPixel = 25.4 / kReferenceDpi;
// When a font's width table grows past this many words it is emptied as a whole, and filling
// starts again.
constexpr int kMaxCachedWidths = 20000;

// A device of the reference resolution for QFontMetricsF.
const QImage& referenceDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // QImage takes its resolution per metre: 720 / 0.0254 ≈ 28346.5, which qRound makes 28346.
        image.setDotsPerMeterX(qRound(kReferenceDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kReferenceDpi / 0.0254));
        return image;
    }();
    return device;
}

} // namespace

struct TextMeasurer::Entry {
    explicit Entry(const FontStyle& spec)
        : font(TextMeasurer::qfont(spec)),
          fm(font, &referenceDevice()), metrics{fm.ascent() * kMmPerPixel, fm.descent() * kMmPerPixel,
                                                fm.lineSpacing() * kMmPerPixel},
          space(fm.horizontalAdvance(u' ') * kMmPerPixel) {}

    QFont font;
    QFontMetricsF fm;
    Metrics metrics;
    double space;
    QHash<QString, double> widths;
};

TextMeasurer::TextMeasurer() = default;
TextMeasurer::~TextMeasurer() = default;

QFont TextMeasurer::qfont(const FontStyle& spec) {
    QFont font(drawingFamily(spec.family));
    font.setPointSizeF(spec.size);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    // No shaping of Latin text: ligatures such as "fi" would reach the PDF as one character, and
    // copying or searching the text would no longer find the word.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

TextMeasurer::Entry& TextMeasurer::entry(const FontStyle& font) {
    // Comparing with the remembered style first skips hashing the FontStyle during a run of
    // measurements in one font. The raw pointer stays valid because each Entry is held by a
    // shared_ptr and nothing removes entries from m_entries.
    if (m_last && font == m_lastSpec)
        return *m_last;
    auto& slot = m_entries[font];
    if (!slot)
        slot = std::make_shared<Entry>(font);
    m_last = slot.get();
    m_lastSpec = font;
    return *slot;
}

const TextMeasurer::Metrics& TextMeasurer::metrics(const FontStyle& font) {
    return entry(font).metrics;
}

double TextMeasurer::wordWidth(Entry& e, const QString& word) {
    if (word.isEmpty())
        return 0;
    const auto it = e.widths.constFind(word);
    if (it != e.widths.constEnd())
        return it.value();
    // The test is ">" on the size, so the table reaches kMaxCachedWidths + 1 words before it is
    // cleared.
    if (e.widths.size() > kMaxCachedWidths)
        e.widths.clear();
    const double w = e.fm.horizontalAdvance(word) * kMmPerPixel;
    e.widths.insert(word, w);
    return w;
}

double TextMeasurer::width(const FontStyle& font, const QString& text) {
    return wordWidth(entry(font), text);
}

std::vector<TextMeasurer::Line> TextMeasurer::lines(const FontStyle& font, const QString& text, double width,
                                                    bool wrap) {
    Entry& e = entry(font);
    std::vector<Line> out;
    // Text without a newline is measured whole, so a label that fits costs one cached lookup and
    // no split.
    if (!text.contains(u'\n')) {
        const double w = wordWidth(e, text);
        // Without wrap a paragraph stays on one line even when it is wider than width; the caller
        // sees the overflow in the returned width.
        if (!wrap || w <= width)
            out.push_back({text, w});
        else
            wrapParagraph(e, text, width, out);
        return out;
    }
    for (const QString& paragraph : text.split(u'\n')) {
        const double w = wordWidth(e, paragraph);
        if (!wrap || w <= width)
            out.push_back({paragraph, w});
        else
            wrapParagraph(e, paragraph, width, out);
    }
    return out;
}

// Greedy filling: words are added while the line fits. Widths add up word by word (the blank
// between two words has the width of a blank), which is what the drawing gives to within kerning.
void TextMeasurer::wrapParagraph(Entry& e, const QString& paragraph, double width, std::vector<Line>& out) {
    QString line;
    double lineWidth = 0;
    bool lineStarted = false;
    auto emit = [&] {
        out.push_back({line, lineWidth});
        line.clear();
        lineWidth = 0;
        lineStarted = false;
    };
    // Splitting at single blanks leaves empty words for runs of blanks. Each empty word adds the
    // width of a blank but nothing of its own, so the run is kept.
    for (const QString& word : paragraph.split(u' ')) {
        const double w = wordWidth(e, word);
        if (!lineStarted) {
            line = word;
            lineWidth = w;
            lineStarted = true;
        } else if (lineWidth + e.space + w <= width) {
            line += u' ';
            line += word;
            lineWidth += e.space + w;
        } else {
            emit();
            line = word;
            lineWidth = w;
            lineStarted = true;
        }
        // A word wider than the whole line is cut between characters.
        while (lineWidth > width && line.size() > 1) {
            qsizetype fit = line.size() - 1;
            while (fit > 1 && wordWidth(e, line.left(fit)) > width)
                --fit;
            const QString rest = line.mid(fit);
            line.truncate(fit);
            lineWidth = wordWidth(e, line);
            emit();
            line = rest;
            lineWidth = wordWidth(e, rest);
            lineStarted = true;
        }
    }
    // The last line is emitted here, since emit otherwise runs only when a word does not fit or a
    // word is cut.
    if (lineStarted)
        emit();
}

} // namespace tz::report
