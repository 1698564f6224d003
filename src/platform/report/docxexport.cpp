#include "docxexport.h"

#include "platform/report/reportdocument.h"
#include "platform/report/zippackage.h"
#include "platform/sys/files.h"

#include <functional>
#include <map>
#include <optional>
#include <QBuffer>
#include <QHash>
#include <QXmlStreamWriter>
#include <set>

namespace tz::report {

namespace {

constexpr double kTwipsPerMm = 1440 / 25.4;
constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kMinimumSpacer = 1 / kPointsPerMm; // the lowest paragraph word processors keep
constexpr double kPadding = 0.5;                    // millimetres between a box and its text
constexpr double kWrapSlack = 0.4;                  // more width than laid out: never an extra line
constexpr double kAscent = 0.905;                   // of the Arial family, in ems
constexpr double kLineSpacing = 1.149;              // line height of the Arial family, in ems
constexpr double kSlack = 0.3;     // millimetres: what two boxes may share and still sit side by side
constexpr double kFooterSlack = 1; // millimetres of a footer's top margin the body may take
constexpr int kMostColumns = 63;   // what word processors take in one table

// Stand, in a header or footer part, for the number of the first page of the section that shows
// it, until the sections are known.
constexpr char16_t kFirstPageNumber = 0xE000;

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kV = QStringLiteral("urn:schemas-microsoft-com:vml");
const QString kO = QStringLiteral("urn:schemas-microsoft-com:office:office");
const QString kWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString kA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");

int toTwips(double mm) {
    return qRound(mm * kTwipsPerMm);
}

QString emu(double mm) {
    return QString::number(qRound64(mm * 36000));
}

QString twips(double mm) {
    return QString::number(toTwips(mm));
}

QString points(double mm) {
    return QString::number(mm * kPointsPerMm, 'f', 2) + QStringLiteral("pt");
}

QString hex(const QColor& color) {
    return color.name(QColor::HexRgb).mid(1).toUpper();
}

// XML 1.0 cannot carry most control characters; the page number marks are ours.
QString xmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if ((c.unicode() >= 0x20 || c == u'\t' || c == u'\n') && c != kPageNumberMark && c != kPageCountMark)
            out += c;
    }
    return out;
}

QString dashStyle(LineStyle style) {
    return style == LineStyle::Dash  ? QStringLiteral("dash")
           : style == LineStyle::Dot ? QStringLiteral("dot")
                                     : QStringLiteral("solid");
}

QString borderStyle(LineStyle style) {
    return style == LineStyle::Dash  ? QStringLiteral("dashed")
           : style == LineStyle::Dot ? QStringLiteral("dotted")
                                     : QStringLiteral("single");
}

QString borderSize(const Stroke& stroke) {
    return QString::number(std::clamp(qRound(stroke.width * kPointsPerMm * 8), 2, 96));
}

// A text of a page with the box drawn around it (its frame and fill), a check box, a picture, or
// a box of its own: a frame or fill with no text of the same size, drawn around what it holds.
struct Block {
    QRectF box;
    const TextItem* text = nullptr;
    const PageItem* frameItem = nullptr; // holds a RectItem
    const CheckItem* check = nullptr;
    const PageItem* image = nullptr; // holds an ImageItem
    // In a row whose texts stand above one another: the levels of the row it spans.
    size_t fromLevel = 0, toLevel = 1;
    const RectItem* frame() const { return frameItem ? &std::get<RectItem>(*frameItem) : nullptr; }
    const ImageItem* picture() const { return image ? &std::get<ImageItem>(*image) : nullptr; }
    // A box around other blocks rather than a cell of its own.
    bool encloses() const { return frameItem && !text && !check && !image; }
};

// Texts whose boxes share a band of the page, left to right; or a line drawn across the page
// between such bands.
struct Row {
    double top = 0, bottom = 0;
    std::vector<Block> blocks;
    const LineItem* rule = nullptr;
    std::vector<double> edges;  // left and right edges of the blocks: the cells of a table row
    std::vector<double> levels; // tops and bottoms of texts above one another: the table rows it takes
    bool overlapping = false;   // two boxes cover each other: they keep their places in frames
    bool table() const {
        return !rule && !overlapping &&
               (blocks.size() > 1 || blocks[0].frameItem || blocks[0].check || blocks[0].image);
    }
};

// What one part of a page holds: its texts in rows from top to bottom, and the lines, boxes and
// pictures that are drawn at their places on the page.
struct Flow {
    std::vector<Row> rows;
    std::vector<const PageItem*> shapes;
};

double topOf(const PageItem& item) {
    if (const auto* line = std::get_if<LineItem>(&item))
        return std::min(line->from.y(), line->to.y());
    return std::visit(
        [](const auto& it) {
            if constexpr (std::is_same_v<std::decay_t<decltype(it)>, LineItem>)
                return 0.0;
            else
                return it.box.top();
        },
        item);
}

double bottomOf(const PageItem& item) {
    if (const auto* line = std::get_if<LineItem>(&item))
        return std::max(line->from.y(), line->to.y());
    return std::visit(
        [](const auto& it) {
            if constexpr (std::is_same_v<std::decay_t<decltype(it)>, LineItem>)
                return 0.0;
            else
                return it.box.bottom();
        },
        item);
}

bool horizontal(const LineItem& line) {
    return std::abs(line.from.y() - line.to.y()) < 0.01 && std::abs(line.from.x() - line.to.x()) > 0.5;
}

// Where `value` is among the ascending `edges`: the index of the nearest.
size_t nearest(const std::vector<double>& edges, double value) {
    const auto at = std::lower_bound(edges.begin(), edges.end(), value);
    if (at == edges.end())
        return edges.size() - 1;
    if (at != edges.begin() && value - *(at - 1) < *at - value)
        return size_t(at - edges.begin() - 1);
    return size_t(at - edges.begin());
}

// The ascending values, those closer than `apart` to the one before left out.
std::vector<double> distinct(std::vector<double> values, double apart) {
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (double v : values) {
        if (out.empty() || v > out.back() + apart)
            out.push_back(v);
    }
    return out;
}

// Whether `inner` lies within `outer`.
bool within(const QRectF& inner, const QRectF& outer) {
    return inner.left() >= outer.left() - kSlack && inner.right() <= outer.right() + kSlack &&
           inner.top() >= outer.top() - kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

// Whether two boxes cover each other by more than they may share.
bool cover(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() - kSlack && b.left() < a.right() - kSlack && a.top() < b.bottom() - kSlack &&
           b.top() < a.bottom() - kSlack;
}

// A row whose texts are not all side by side: when they stand above one another without
// covering each other (the headings of a table's columns under a heading that spans them), the
// row becomes table rows at their tops and bottoms, a text spanning the columns and rows its box
// covers, and a box around texts the borders of the cells it holds. Texts that cover one another
// keep their places in frames; so does a box that a text crosses, added to `drawn`.
void stack(Row& row, std::vector<const PageItem*>& drawn) {
    std::vector<bool> crossed(row.blocks.size(), false);
    for (size_t i = 0; i < row.blocks.size(); ++i) {
        const Block& box = row.blocks[i];
        crossed[i] = box.encloses() && std::any_of(row.blocks.begin(), row.blocks.end(), [&](const Block& b) {
                         return !b.encloses() && cover(b.box, box.box) && !within(b.box, box.box);
                     });
    }
    std::vector<Block> kept;
    for (size_t i = 0; i < row.blocks.size(); ++i) {
        if (crossed[i])
            drawn.push_back(row.blocks[i].frameItem);
        else
            kept.push_back(row.blocks[i]);
    }
    row.blocks = std::move(kept);
    std::vector<double> xs, ys;
    for (const Block& block : row.blocks) {
        xs.insert(xs.end(), {block.box.left(), block.box.right()});
        ys.insert(ys.end(), {block.box.top(), block.box.bottom()});
    }
    row.edges = distinct(std::move(xs), 0.05);
    row.levels = distinct(std::move(ys), kSlack);
    const size_t columns = row.edges.size() - 1;
    std::vector<bool> taken(columns * (row.levels.size() - 1), false);
    for (Block& block : row.blocks) {
        const size_t left = nearest(row.edges, block.box.left());
        const size_t right = std::max(left + 1, nearest(row.edges, block.box.right()));
        block.fromLevel = nearest(row.levels, block.box.top());
        block.toLevel = std::max(block.fromLevel + 1, nearest(row.levels, block.box.bottom()));
        if (block.encloses())
            continue; // its sides are the borders of the cells it holds
        for (size_t level = block.fromLevel; level < block.toLevel; ++level) {
            for (size_t column = left; column < right; ++column) {
                if (taken[level * columns + column]) {
                    row.overlapping = true;
                    row.levels.clear();
                    return;
                }
                taken[level * columns + column] = true;
            }
        }
    }
}

// The items of a page that `take` accepts, in rows from top to bottom. A framed text is a block
// with its frame; a horizontal line between rows is a row of its own; every other line, box and
// picture is a shape.
template <typename Take> Flow flowOf(const LaidOutPage& page, Take take) {
    Flow flow;
    std::vector<Block> blocks;
    std::vector<const PageItem*> lines;
    const auto& items = page.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!take(i))
            continue;
        if (const auto* rect = std::get_if<RectItem>(&items[i])) {
            const auto* text =
                i + 1 < items.size() && take(i + 1) ? std::get_if<TextItem>(&items[i + 1]) : nullptr;
            if (text && text->box == rect->box) {
                blocks.push_back({text->box, text, &items[i]});
                ++i;
            } else if (rect->frame.any() || rect->fill.isValid()) {
                blocks.push_back({rect->box, nullptr, &items[i]});
            }
        } else if (const auto* text = std::get_if<TextItem>(&items[i])) {
            if (!text->text.trimmed().isEmpty())
                blocks.push_back({text->box, text, nullptr, nullptr});
        } else if (const auto* check = std::get_if<CheckItem>(&items[i])) {
            blocks.push_back({check->box, nullptr, nullptr, check});
        } else if (const auto* image = std::get_if<ImageItem>(&items[i])) {
            blocks.push_back({image->box, nullptr, nullptr, nullptr, &items[i]});
        } else if (const auto* line = std::get_if<LineItem>(&items[i]); line && horizontal(*line)) {
            lines.push_back(&items[i]);
        } else {
            flow.shapes.push_back(&items[i]);
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.box.top() < b.box.top(); });
    std::vector<Row>& rows = flow.rows;
    for (const Block& block : blocks) {
        if (rows.empty() || block.box.top() >= rows.back().bottom - kSlack)
            rows.push_back({block.box.top(), block.box.bottom(), {}, nullptr, {}, {}, false});
        Row& row = rows.back();
        row.bottom = std::max(row.bottom, block.box.bottom());
        row.blocks.push_back(block);
    }
    for (Row& row : rows) {
        std::stable_sort(row.blocks.begin(), row.blocks.end(),
                         [](const Block& a, const Block& b) { return a.box.left() < b.box.left(); });
        bool beside = true;
        for (size_t i = 0; i < row.blocks.size(); ++i) {
            const QRectF& box = row.blocks[i].box;
            if (i > 0 && box.left() < row.blocks[i - 1].box.right() - kSlack)
                beside = false;
            if (row.edges.empty() || box.left() > row.edges.back() + 0.05)
                row.edges.push_back(box.left());
            row.edges.push_back(std::max(box.right(), row.edges.back() + 0.5));
        }
        if (!beside)
            stack(row, flow.shapes);
    }
    // Texts that cover one another are drawn in frames over their boxes, pictures and boxes at
    // their places.
    for (const Row& row : rows) {
        for (const Block& block : row.blocks) {
            if (row.overlapping && block.frameItem)
                flow.shapes.push_back(block.frameItem);
            if (row.overlapping && block.image)
                flow.shapes.push_back(block.image);
        }
    }
    // A line through a row of texts stays drawn where it is.
    for (const PageItem* item : lines) {
        const LineItem* line = &std::get<LineItem>(*item);
        const double y = line->from.y();
        const bool through = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
            return !row.rule && y > row.top + kSlack && y < row.bottom - kSlack;
        });
        if (through) {
            flow.shapes.push_back(item);
            continue;
        }
        const double half = line->stroke.width / 2;
        Row rule{y - half, y + half, {}, line, {}, {}, false};
        rows.insert(std::upper_bound(rows.begin(), rows.end(), rule,
                                     [](const Row& a, const Row& b) { return a.top < b.top; }),
                    rule);
    }
    return flow;
}

enum class PageCount {
    Document, // the numbering runs over the whole document
    Section,  // each section is one numbering
    Literal,  // a numbering spans sections: its count is written as it stands
};

// Writes the items of one part of a page (its body, its header or its footer) as a word
// processor expects them to flow: a lone text as a paragraph, the texts side by side (and framed
// texts) as rows of one table, lines across as paragraph borders; only texts that cover one
// another keep a frame at their place, and lines, boxes and pictures are shapes on the page.
class PartWriter {
public:
    PartWriter(const ReportDocument& document, QString root) : m_document(document) {
        m_buffer.setBuffer(&m_xml);
        m_buffer.open(QIODevice::WriteOnly);
        m_w.setDevice(&m_buffer);
        m_w.writeStartDocument(QStringLiteral("1.0"), true);
        m_w.writeNamespace(kW, QStringLiteral("w"));
        m_w.writeNamespace(kR, QStringLiteral("r"));
        m_w.writeNamespace(kV, QStringLiteral("v"));
        m_w.writeNamespace(kO, QStringLiteral("o"));
        m_w.writeNamespace(kWp, QStringLiteral("wp"));
        m_w.writeNamespace(kA, QStringLiteral("a"));
        m_w.writeNamespace(kPic, QStringLiteral("pic"));
        m_w.writeStartElement(kW, root);
        m_drawingBase = root == QStringLiteral("hdr") ? 100000 : root == QStringLiteral("ftr") ? 200000 : 0;
    }

    QString finish() {
        m_w.writeEndElement();
        m_w.writeEndDocument();
        return QString::fromUtf8(m_xml);
    }

    // The pictures the part shows (document image indexes).
    const std::set<int>& pictures() const { return m_pictures; }

    // How far down the page the flow has reached, in millimetres.
    double y = 0;

    // Texts that show the page number are written with the number as a field, and the count as
    // `count` says; `total` is the count of the page's numbering.
    void showPageNumbers(PageCount count, int total) {
        m_fields = true;
        m_count = count;
        m_total = total;
    }

    // The rows of `flow`. A part that must end with a paragraph gets one when its rows end
    // otherwise; so does one that holds shapes or fills the page down to `fillTo`. That last
    // paragraph holds the shapes and what `closing` adds to its properties (a section's end).
    void writeRows(const Flow& flow, double pageWidth, bool endWithParagraph,
                   std::optional<double> fillTo = {}, const std::function<void()>& closing = {}) {
        const std::vector<Row>& rows = flow.rows;
        const bool trailing = fillTo || !flow.shapes.empty();
        bool endedWithParagraph = false;
        for (size_t i = 0; i < rows.size();) {
            const Row& row = rows[i];
            if (row.table()) {
                i = writeTable(rows, i);
                // Two tables that touch are one table to a word processor.
                if (i < rows.size() && rows[i].table())
                    writeSpacer(kMinimumSpacer);
                endedWithParagraph = false;
                continue;
            }
            const bool last = i + 1 == rows.size() && !trailing && endWithParagraph;
            const std::function<void()> none;
            if (row.rule) {
                writeRule(*row.rule, pageWidth, last ? closing : none);
                endedWithParagraph = true;
            } else if (row.overlapping) {
                writeFramed(row);
                endedWithParagraph = false;
            } else {
                writeParagraph(*row.blocks[0].text, pageWidth, last ? closing : none);
                endedWithParagraph = true;
            }
            ++i;
        }
        if (trailing || (endWithParagraph && !endedWithParagraph))
            writeLastParagraph(flow.shapes, fillTo ? std::max(kMinimumSpacer, *fillTo - y) : kMinimumSpacer,
                               endWithParagraph ? closing : std::function<void()>());
    }

    // The paragraph that starts a page of the body: it breaks the page and holds the page's lines,
    // boxes and pictures.
    void writePageStart(const std::vector<const PageItem*>& shapes, bool breakBefore) {
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        if (breakBefore)
            element(QStringLiteral("pageBreakBefore"));
        spacing(0, kMinimumSpacer);
        m_w.writeEndElement(); // pPr
        writeShapes(shapes);
        m_w.writeEndElement(); // p
        y += kMinimumSpacer;
    }

    QXmlStreamWriter& xml() { return m_w; }

    void element(const QString& name, std::initializer_list<std::pair<const char*, QString>> attrs = {}) {
        m_w.writeStartElement(kW, name);
        for (const auto& [key, value] : attrs)
            m_w.writeAttribute(kW, QLatin1String(key), value);
        m_w.writeEndElement();
    }

private:
    void spacing(double before, double line, const QString& rule = QStringLiteral("exact")) {
        element(QStringLiteral("spacing"), {{"before", twips(std::max(0.0, before))},
                                            {"after", QStringLiteral("0")},
                                            {"line", twips(std::max(line, kMinimumSpacer))},
                                            {"lineRule", rule}});
    }

    static QString justification(HAlign align) {
        return align == HAlign::Center  ? QStringLiteral("center")
               : align == HAlign::Right ? QStringLiteral("right")
                                        : QStringLiteral("left");
    }

    double lineHeight(const TextItem& text) const {
        if (text.lines.size() > 1)
            return text.lines[1].baseline - text.lines[0].baseline;
        return m_document.font(text.font).size * kLineSpacing / kPointsPerMm;
    }

    double firstLineTop(const TextItem& text) const {
        const double ascent = m_document.font(text.font).size * kAscent / kPointsPerMm;
        return text.lines.isEmpty() ? text.box.top() : text.lines.front().baseline - ascent;
    }

    // A blank paragraph `height` high (none when there is nothing to fill).
    void writeSpacer(double height) {
        if (height < kMinimumSpacer)
            return;
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        spacing(0, height);
        m_w.writeEndElement();
        m_w.writeEndElement();
        y += height;
    }

    void writeLastParagraph(const std::vector<const PageItem*>& shapes, double height,
                            const std::function<void()>& closing) {
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        spacing(0, height);
        if (closing)
            closing();
        m_w.writeEndElement(); // pPr
        writeShapes(shapes);
        m_w.writeEndElement(); // p
        y += height;
    }

    void runProperties(const FontStyle& font, const QColor& color, double size) {
        m_w.writeStartElement(kW, QStringLiteral("rPr"));
        const QString family = documentFamily(font.family);
        element(QStringLiteral("rFonts"),
                {{"ascii", family}, {"hAnsi", family}, {"cs", family}, {"eastAsia", family}});
        if (font.bold)
            element(QStringLiteral("b"));
        if (font.italic)
            element(QStringLiteral("i"));
        if (font.underline)
            element(QStringLiteral("u"), {{"val", QStringLiteral("single")}});
        element(QStringLiteral("color"), {{"val", hex(color)}});
        element(QStringLiteral("sz"), {{"val", QString::number(qRound(size * 2))}});
        m_w.writeEndElement();
    }

    // One run of text, its hard breaks as breaks.
    void writeRun(const TextItem& text, const QString& value) {
        const FontStyle& font = m_document.font(text.font);
        m_w.writeStartElement(kW, QStringLiteral("r"));
        runProperties(font, text.color, font.size);
        const QStringList lines = xmlSafe(value).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                element(QStringLiteral("br"));
            m_w.writeStartElement(kW, QStringLiteral("t"));
            m_w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            m_w.writeCharacters(lines[i]);
            m_w.writeEndElement();
        }
        m_w.writeEndElement(); // r
    }

    void writeField(const TextItem& text, const QString& instruction, const QString& shown) {
        const FontStyle& font = m_document.font(text.font);
        m_w.writeStartElement(kW, QStringLiteral("fldSimple"));
        m_w.writeAttribute(kW, QStringLiteral("instr"), u' ' + instruction + u' ');
        m_w.writeStartElement(kW, QStringLiteral("r"));
        runProperties(font, text.color, font.size);
        m_w.writeTextElement(kW, QStringLiteral("t"), shown);
        m_w.writeEndElement(); // r
        m_w.writeEndElement(); // fldSimple
    }

    void writeRuns(const TextItem& text) {
        if (!m_fields || text.numbering.isEmpty()) {
            writeRun(text, text.text);
            return;
        }
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.numbering.size(); ++i) {
            const QChar c = i < text.numbering.size() ? text.numbering[i] : QChar();
            if (i < text.numbering.size() && c != kPageNumberMark && c != kPageCountMark)
                continue;
            if (i > from)
                writeRun(text, text.numbering.mid(from, i - from));
            from = i + 1;
            if (c == kPageNumberMark)
                writeField(text, QStringLiteral("PAGE"), QString(QChar(kFirstPageNumber)));
            else if (c == kPageCountMark && m_count == PageCount::Literal)
                writeRun(text, QString::number(m_total));
            else if (c == kPageCountMark)
                writeField(text,
                           m_count == PageCount::Document ? QStringLiteral("NUMPAGES")
                                                          : QStringLiteral("SECTIONPAGES"),
                           QString::number(m_total));
        }
    }

    // A text alone in its band: a paragraph indented to its box, its lines as high as laid out.
    void writeParagraph(const TextItem& text, double pageWidth, const std::function<void()>& closing) {
        const double top = firstLineTop(text);
        const double pad = text.align == HAlign::Left && !text.lines.isEmpty()
                               ? std::clamp(text.lines.front().x - text.box.left(), 0.0, 5.0)
                               : kPadding;
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        spacing(top - y, lineHeight(text));
        element(QStringLiteral("ind"),
                {{"left", twips(text.box.left() + pad)},
                 {"right", twips(std::max(0.0, pageWidth - text.box.right() + pad - kWrapSlack))}});
        element(QStringLiteral("jc"), {{"val", justification(text.align)}});
        if (closing)
            closing();
        m_w.writeEndElement(); // pPr
        writeRuns(text);
        m_w.writeEndElement(); // p
        y = std::max(y, top) + double(std::max<qsizetype>(1, text.lines.size())) * lineHeight(text);
    }

    // A line across: the top border of an empty paragraph as wide as the line.
    void writeRule(const LineItem& line, double pageWidth, const std::function<void()>& closing) {
        const double left = std::min(line.from.x(), line.to.x());
        const double right = std::max(line.from.x(), line.to.x());
        const double top = line.from.y() - line.stroke.width / 2;
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        m_w.writeStartElement(kW, QStringLiteral("pBdr"));
        border("top", line.stroke);
        m_w.writeEndElement(); // pBdr
        spacing(top - y, kMinimumSpacer);
        element(QStringLiteral("ind"),
                {{"left", twips(left)}, {"right", twips(std::max(0.0, pageWidth - right))}});
        if (closing)
            closing();
        m_w.writeEndElement(); // pPr
        m_w.writeEndElement(); // p
        y = std::max(y, top) + line.stroke.width + kMinimumSpacer;
    }

    void border(const char* side, const std::optional<Stroke>& stroke) {
        if (!stroke) {
            element(QLatin1String(side), {{"val", QStringLiteral("nil")}});
            return;
        }
        element(QLatin1String(side), {{"val", borderStyle(stroke->style)},
                                      {"sz", borderSize(*stroke)},
                                      {"space", QStringLiteral("0")},
                                      {"color", hex(stroke->color)}});
    }

    // The rows from `first` on that are table rows, as one table whose columns are all their cells'
    // edges; returns the row after the last one written.
    size_t writeTable(const std::vector<Row>& rows, size_t first) {
        std::vector<int> grid; // edges in twips, so that equal edges of two rows are one
        size_t end = first;
        for (; end < rows.size() && rows[end].table(); ++end) {
            std::vector<int> merged = grid;
            for (double edge : rows[end].edges)
                merged.push_back(toTwips(edge));
            std::sort(merged.begin(), merged.end());
            merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
            if (end > first && merged.size() > kMostColumns + 1)
                break;
            grid = std::move(merged);
        }
        m_w.writeStartElement(kW, QStringLiteral("tbl"));
        m_w.writeStartElement(kW, QStringLiteral("tblPr"));
        element(QStringLiteral("tblW"),
                {{"w", QString::number(grid.back() - grid.front())}, {"type", QStringLiteral("dxa")}});
        element(QStringLiteral("tblInd"),
                {{"w", QString::number(grid.front())}, {"type", QStringLiteral("dxa")}});
        element(QStringLiteral("tblLayout"), {{"type", QStringLiteral("fixed")}});
        m_w.writeStartElement(kW, QStringLiteral("tblCellMar"));
        for (const char* side : {"top", "bottom"})
            element(QLatin1String(side), {{"w", QStringLiteral("0")}, {"type", QStringLiteral("dxa")}});
        for (const char* side : {"left", "right"})
            element(QLatin1String(side),
                    {{"w", twips(kPadding - kWrapSlack / 2)}, {"type", QStringLiteral("dxa")}});
        m_w.writeEndElement(); // tblCellMar
        m_w.writeEndElement(); // tblPr
        m_w.writeStartElement(kW, QStringLiteral("tblGrid"));
        for (size_t i = 1; i < grid.size(); ++i)
            element(QStringLiteral("gridCol"), {{"w", QString::number(grid[i] - grid[i - 1])}});
        m_w.writeEndElement(); // tblGrid
        for (size_t i = first; i < end; ++i)
            writeTableRow(rows[i], grid);
        m_w.writeEndElement(); // tbl
        return end;
    }

    static bool drawnAtTop(const Row& row) {
        return std::any_of(row.blocks.begin(), row.blocks.end(),
                           [](const Block& b) { return b.frameItem || b.check; });
    }

    void startRow(double height, const char* rule) {
        m_w.writeStartElement(kW, QStringLiteral("tr"));
        m_w.writeStartElement(kW, QStringLiteral("trPr"));
        element(QStringLiteral("trHeight"), {{"val", twips(height)}, {"hRule", QLatin1String(rule)}});
        element(QStringLiteral("cantSplit"));
        m_w.writeEndElement(); // trPr
    }

    // A row of texts side by side. Blank space above it belongs to its cells, unless they show a
    // frame or a fill there: then a blank row stands for it.
    void writeTableRow(const Row& row, const std::vector<int>& grid) {
        const int columns = int(grid.size()) - 1;
        double rowTop = std::min(row.top, y);
        if (row.top - y > kSlack && drawnAtTop(row)) {
            startRow(row.top - y, "exact");
            writeCell(nullptr, 0, columns, grid, row.top);
            m_w.writeEndElement(); // tr
            rowTop = row.top;
        }
        if (row.levels.empty())
            writeBesideRow(row, grid, rowTop);
        else
            writeStackedRow(row, grid, rowTop);
        y = std::max(y, row.bottom);
    }

    static int column(const std::vector<int>& grid, double edge) {
        const int at = toTwips(edge);
        const auto it = std::lower_bound(grid.begin(), grid.end(), at);
        if (it != grid.begin() && (it == grid.end() || at - *(it - 1) < *it - at))
            return int(it - grid.begin()) - 1;
        return int(it - grid.begin());
    }

    void writeBesideRow(const Row& row, const std::vector<int>& grid, double rowTop) {
        const int columns = int(grid.size()) - 1;
        startRow(row.bottom - rowTop, "atLeast");
        int at = 0;
        size_t next = 0;
        for (size_t edge = 0; edge + 1 < row.edges.size(); ++edge) {
            const int from = column(grid, row.edges[edge]), to = column(grid, row.edges[edge + 1]);
            if (from > at)
                writeCell(nullptr, at, from, grid, rowTop);
            const Block* block =
                next < row.blocks.size() && std::abs(row.blocks[next].box.left() - row.edges[edge]) < 0.06
                    ? &row.blocks[next++]
                    : nullptr;
            writeCell(block, from, to, grid, rowTop);
            at = to;
        }
        if (at < columns)
            writeCell(nullptr, at, columns, grid, rowTop);
        m_w.writeEndElement(); // tr
    }

    // Texts above one another: a table row for each level, a text that spans levels as cells
    // merged down them; the blank cells between them break where a box starts or ends.
    void writeStackedRow(const Row& row, const std::vector<int>& grid, double rowTop) {
        const int columns = int(grid.size()) - 1;
        std::vector<int> boxEdges;
        for (const Block& block : row.blocks) {
            if (block.encloses())
                boxEdges.insert(boxEdges.end(),
                                {column(grid, block.box.left()), column(grid, block.box.right())});
        }
        for (size_t level = 0; level + 1 < row.levels.size(); ++level) {
            const double top = level == 0 ? rowTop : row.levels[level];
            startRow(row.levels[level + 1] - top, "atLeast");
            const auto blank = [&](int from, int to) {
                for (int edge = from + 1; edge < to; ++edge) {
                    if (std::find(boxEdges.begin(), boxEdges.end(), edge) != boxEdges.end()) {
                        writeCell(nullptr, from, edge, grid, top, Merge::None,
                                  boxed({}, row, grid, level, from, edge));
                        from = edge;
                    }
                }
                writeCell(nullptr, from, to, grid, top, Merge::None, boxed({}, row, grid, level, from, to));
            };
            int at = 0;
            for (const Block& block : row.blocks) {
                if (block.encloses() || level < block.fromLevel || level >= block.toLevel)
                    continue;
                const int from = column(grid, block.box.left());
                const int to = std::max(from + 1, column(grid, block.box.right()));
                if (from > at)
                    blank(at, from);
                const Merge merge = block.toLevel - block.fromLevel == 1 ? Merge::None
                                    : block.fromLevel == level           ? Merge::Start
                                    : block.toLevel == level + 1         ? Merge::Last
                                                                         : Merge::Inside;
                writeCell(&block, from, to, grid, top, merge,
                          boxed(lookOf(&block, merge), row, grid, level, from, to));
                at = to;
            }
            if (at < columns)
                blank(at, columns);
            m_w.writeEndElement(); // tr
        }
    }

    // Where a cell is in cells merged down rows.
    enum class Merge { None, Start, Inside, Last };

    // The borders and fill of a cell.
    struct CellLook {
        std::optional<Stroke> top, left, bottom, right;
        QColor fill;
    };

    // A block's frame and fill; of cells merged down rows, the first shows the top and the last
    // the bottom.
    static CellLook lookOf(const Block* block, Merge merge = Merge::None) {
        CellLook look;
        const RectItem* rect = block ? block->frame() : nullptr;
        if (!rect)
            return look;
        const Frame& f = rect->frame;
        if (f.top && (merge == Merge::None || merge == Merge::Start))
            look.top = f.stroke;
        if (f.bottom && (merge == Merge::None || merge == Merge::Last))
            look.bottom = f.stroke;
        if (f.left)
            look.left = f.stroke;
        if (f.right)
            look.right = f.stroke;
        look.fill = rect->fill;
        return look;
    }

    // `look` with the sides and fill of the boxes of `row` that hold the cell of columns `from`
    // to `to` on `level`.
    static CellLook boxed(CellLook look, const Row& row, const std::vector<int>& grid, size_t level, int from,
                          int to) {
        for (const Block& box : row.blocks) {
            if (!box.encloses() || level < box.fromLevel || level >= box.toLevel)
                continue;
            const int left = column(grid, box.box.left()), right = column(grid, box.box.right());
            if (from < left || to > right)
                continue;
            const RectItem& rect = *box.frame();
            const Frame& f = rect.frame;
            if (f.top && level == box.fromLevel && !look.top)
                look.top = f.stroke;
            if (f.bottom && level + 1 == box.toLevel && !look.bottom)
                look.bottom = f.stroke;
            if (f.left && from == left && !look.left)
                look.left = f.stroke;
            if (f.right && to == right && !look.right)
                look.right = f.stroke;
            if (!look.fill.isValid())
                look.fill = rect.fill;
        }
        return look;
    }

    void writeCell(const Block* block, int from, int to, const std::vector<int>& grid, double rowTop,
                   Merge merge = Merge::None, std::optional<CellLook> given = {}) {
        const CellLook look = given ? *given : lookOf(block, merge);
        m_w.writeStartElement(kW, QStringLiteral("tc"));
        m_w.writeStartElement(kW, QStringLiteral("tcPr"));
        element(QStringLiteral("tcW"), {{"w", QString::number(grid[size_t(to)] - grid[size_t(from)])},
                                        {"type", QStringLiteral("dxa")}});
        if (to - from > 1)
            element(QStringLiteral("gridSpan"), {{"val", QString::number(to - from)}});
        if (merge == Merge::Start)
            element(QStringLiteral("vMerge"), {{"val", QStringLiteral("restart")}});
        else if (merge != Merge::None)
            element(QStringLiteral("vMerge"));
        m_w.writeStartElement(kW, QStringLiteral("tcBorders"));
        border("top", look.top);
        border("left", look.left);
        border("bottom", look.bottom);
        border("right", look.right);
        m_w.writeEndElement(); // tcBorders
        if (look.fill.isValid())
            element(QStringLiteral("shd"), {{"val", QStringLiteral("clear")},
                                            {"color", QStringLiteral("auto")},
                                            {"fill", hex(look.fill)}});
        const bool first = merge == Merge::None || merge == Merge::Start;
        if (!first || !block)
            block = nullptr; // the content is in the first cell
        if (block && block->image) {
            // The picture takes the cell's whole width.
            m_w.writeStartElement(kW, QStringLiteral("tcMar"));
            for (const char* side : {"left", "right"})
                element(QLatin1String(side), {{"w", QStringLiteral("0")}, {"type", QStringLiteral("dxa")}});
            m_w.writeEndElement(); // tcMar
        }
        m_w.writeEndElement(); // tcPr
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        if (block && block->text) {
            const TextItem& text = *block->text;
            spacing(firstLineTop(text) - rowTop, lineHeight(text));
            element(QStringLiteral("jc"), {{"val", justification(text.align)}});
        } else if (block && block->check) {
            spacing(block->box.top() - rowTop, block->box.height());
        } else if (block && block->image) {
            spacing(block->box.top() - rowTop, block->box.height(), QStringLiteral("atLeast"));
        } else {
            spacing(0, kMinimumSpacer);
        }
        m_w.writeEndElement(); // pPr
        if (block && block->text && !block->text->text.isEmpty())
            writeRuns(*block->text);
        else if (block && block->check)
            writeCheckRun(*block->check);
        else if (block && block->image)
            writeInlinePicture(*block->picture());
        m_w.writeEndElement(); // p
        m_w.writeEndElement(); // tc
    }

    void framePr(const QRectF& box) {
        element(QStringLiteral("framePr"), {{"w", twips(box.width())},
                                            {"h", twips(box.height())},
                                            {"hRule", QStringLiteral("atLeast")},
                                            {"x", twips(box.x())},
                                            {"y", twips(box.y())},
                                            {"hAnchor", QStringLiteral("page")},
                                            {"vAnchor", QStringLiteral("page")},
                                            {"wrap", QStringLiteral("around")}});
    }

    // Texts that cover one another keep their places in frames anchored to the page, their frames
    // and fills among the page's shapes. They take no room in the flow.
    void writeFramed(const Row& row) {
        for (const Block& block : row.blocks) {
            if (block.check) {
                writeCheck(*block.check);
                continue;
            }
            if (!block.text)
                continue; // drawn among the page's shapes
            const TextItem& text = *block.text;
            // The frame starts at the first line, so vertical centring in the box survives.
            QRectF box = text.box;
            if (!text.lines.isEmpty())
                box.setTop(std::max(box.top(), firstLineTop(text)));
            m_w.writeStartElement(kW, QStringLiteral("p"));
            m_w.writeStartElement(kW, QStringLiteral("pPr"));
            framePr(box);
            spacing(0, lineHeight(text));
            element(QStringLiteral("jc"), {{"val", justification(text.align)}});
            m_w.writeEndElement(); // pPr
            writeRuns(text);
            m_w.writeEndElement(); // p
        }
    }

    void writeCheckRun(const CheckItem& check) {
        m_w.writeStartElement(kW, QStringLiteral("r"));
        runProperties(FontStyle{}, check.stroke.color, std::max(6.0, check.box.height() * kPointsPerMm));
        m_w.writeTextElement(kW, QStringLiteral("t"),
                             check.checked ? QStringLiteral("☒") : QStringLiteral("☐"));
        m_w.writeEndElement();
    }

    void writeCheck(const CheckItem& check) {
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        framePr(check.box);
        element(QStringLiteral("spacing"), {{"before", QStringLiteral("0")}, {"after", QStringLiteral("0")}});
        m_w.writeEndElement();
        writeCheckRun(check);
        m_w.writeEndElement();
    }

    void writeShapes(const std::vector<const PageItem*>& shapes) {
        for (const PageItem* item : shapes) {
            if (const auto* image = std::get_if<ImageItem>(item)) {
                writeAnchoredPicture(*image);
                continue;
            }
            m_w.writeStartElement(kW, QStringLiteral("r"));
            m_w.writeStartElement(kW, QStringLiteral("pict"));
            if (const auto* line = std::get_if<LineItem>(item))
                shapeLine(line->from, line->to, line->stroke);
            else if (const auto* rect = std::get_if<RectItem>(item))
                shapeRect(*rect);
            m_w.writeEndElement(); // pict
            m_w.writeEndElement(); // r
        }
    }

    QString shapeStyle(const QRectF& box) const {
        return QStringLiteral("position:absolute;margin-left:%1;margin-top:%2;width:%3;height:%4;"
                              "mso-position-horizontal-relative:page;mso-position-vertical-relative:page;"
                              "z-index:-%5")
            .arg(points(box.x()), points(box.y()), points(box.width()), points(box.height()))
            .arg(1000 + m_shapes);
    }

    void stroke(const Stroke& s) {
        m_w.writeAttribute(QStringLiteral("strokecolor"), u'#' + hex(s.color));
        m_w.writeAttribute(QStringLiteral("strokeweight"), points(s.width));
    }

    void dash(const Stroke& s) {
        if (s.style == LineStyle::Solid)
            return;
        m_w.writeStartElement(kV, QStringLiteral("stroke"));
        m_w.writeAttribute(QStringLiteral("dashstyle"), dashStyle(s.style));
        m_w.writeEndElement();
    }

    void shapeLine(const QPointF& from, const QPointF& to, const Stroke& s) {
        m_w.writeStartElement(kV, QStringLiteral("line"));
        m_w.writeAttribute(QStringLiteral("style"),
                           QStringLiteral("position:absolute;mso-position-horizontal-relative:page;"
                                          "mso-position-vertical-relative:page;z-index:-%1")
                               .arg(1000 + m_shapes++));
        m_w.writeAttribute(QStringLiteral("from"), points(from.x()) + u',' + points(from.y()));
        m_w.writeAttribute(QStringLiteral("to"), points(to.x()) + u',' + points(to.y()));
        stroke(s);
        dash(s);
        m_w.writeEndElement();
    }

    void shapeRect(const RectItem& rect) {
        const Frame& f = rect.frame;
        const bool closed = f.left && f.top && f.right && f.bottom;
        if (rect.fill.isValid() || closed) {
            m_w.writeStartElement(kV, QStringLiteral("rect"));
            m_w.writeAttribute(QStringLiteral("style"), shapeStyle(rect.box));
            ++m_shapes;
            m_w.writeAttribute(QStringLiteral("filled"),
                               rect.fill.isValid() ? QStringLiteral("t") : QStringLiteral("f"));
            if (rect.fill.isValid())
                m_w.writeAttribute(QStringLiteral("fillcolor"), u'#' + hex(rect.fill));
            m_w.writeAttribute(QStringLiteral("stroked"), closed ? QStringLiteral("t") : QStringLiteral("f"));
            if (closed) {
                stroke(f.stroke);
                dash(f.stroke);
            }
            m_w.writeEndElement();
        }
        if (closed)
            return;
        const QRectF& r = rect.box;
        if (f.left)
            shapeLine(r.topLeft(), r.bottomLeft(), f.stroke);
        if (f.top)
            shapeLine(r.topLeft(), r.topRight(), f.stroke);
        if (f.right)
            shapeLine(r.topRight(), r.bottomRight(), f.stroke);
        if (f.bottom)
            shapeLine(r.bottomLeft(), r.bottomRight(), f.stroke);
    }

    void attributes(std::initializer_list<std::pair<const char*, QString>> attrs) {
        for (const auto& [key, value] : attrs)
            m_w.writeAttribute(QLatin1String(key), value);
    }

    void empty(const QString& ns, const char* name,
               std::initializer_list<std::pair<const char*, QString>> attrs) {
        m_w.writeStartElement(ns, QLatin1String(name));
        attributes(attrs);
        m_w.writeEndElement();
    }

    // A picture in the flow of the text, as a character of its line.
    void writeInlinePicture(const ImageItem& image) {
        m_w.writeStartElement(kW, QStringLiteral("r"));
        m_w.writeStartElement(kW, QStringLiteral("rPr"));
        element(QStringLiteral("sz"), {{"val", QStringLiteral("2")}}); // no room below the picture
        m_w.writeEndElement();
        m_w.writeStartElement(kW, QStringLiteral("drawing"));
        m_w.writeStartElement(kWp, QStringLiteral("inline"));
        attributes({{"distT", QStringLiteral("0")},
                    {"distB", QStringLiteral("0")},
                    {"distL", QStringLiteral("0")},
                    {"distR", QStringLiteral("0")}});
        writePicture(image);
        m_w.writeEndElement(); // inline
        m_w.writeEndElement(); // drawing
        m_w.writeEndElement(); // r
    }

    // A picture at its place on the page, behind the text.
    void writeAnchoredPicture(const ImageItem& image) {
        m_w.writeStartElement(kW, QStringLiteral("r"));
        m_w.writeStartElement(kW, QStringLiteral("drawing"));
        m_w.writeStartElement(kWp, QStringLiteral("anchor"));
        attributes({{"distT", QStringLiteral("0")},
                    {"distB", QStringLiteral("0")},
                    {"distL", QStringLiteral("0")},
                    {"distR", QStringLiteral("0")},
                    {"simplePos", QStringLiteral("0")},
                    {"relativeHeight", QString::number(1000 + m_shapes++)},
                    {"behindDoc", QStringLiteral("1")},
                    {"locked", QStringLiteral("0")},
                    {"layoutInCell", QStringLiteral("1")},
                    {"allowOverlap", QStringLiteral("1")}});
        empty(kWp, "simplePos", {{"x", QStringLiteral("0")}, {"y", QStringLiteral("0")}});
        for (const auto& [name, at] :
             {std::pair{"positionH", image.box.x()}, std::pair{"positionV", image.box.y()}}) {
            m_w.writeStartElement(kWp, QLatin1String(name));
            m_w.writeAttribute(QStringLiteral("relativeFrom"), QStringLiteral("page"));
            m_w.writeTextElement(kWp, QStringLiteral("posOffset"), emu(at));
            m_w.writeEndElement();
        }
        writePicture(image, [&] { empty(kWp, "wrapNone", {}); });
        m_w.writeEndElement(); // anchor
        m_w.writeEndElement(); // drawing
        m_w.writeEndElement(); // r
    }

    // What an inline or anchored picture holds: its size, its name and the picture itself.
    void writePicture(const ImageItem& image, const std::function<void()>& wrap = {}) {
        m_pictures.insert(image.image);
        const QString cx = emu(image.box.width()), cy = emu(image.box.height());
        const QString id = QString::number(m_drawingBase + ++m_drawings);
        const QString name = QStringLiteral("Imagen %1").arg(id);
        empty(kWp, "extent", {{"cx", cx}, {"cy", cy}});
        empty(kWp, "effectExtent",
              {{"l", QStringLiteral("0")},
               {"t", QStringLiteral("0")},
               {"r", QStringLiteral("0")},
               {"b", QStringLiteral("0")}});
        if (wrap)
            wrap();
        empty(kWp, "docPr", {{"id", id}, {"name", name}});
        m_w.writeStartElement(kA, QStringLiteral("graphic"));
        m_w.writeStartElement(kA, QStringLiteral("graphicData"));
        m_w.writeAttribute(QStringLiteral("uri"), kPic);
        m_w.writeStartElement(kPic, QStringLiteral("pic"));
        m_w.writeStartElement(kPic, QStringLiteral("nvPicPr"));
        empty(kPic, "cNvPr", {{"id", id}, {"name", name}});
        empty(kPic, "cNvPicPr", {});
        m_w.writeEndElement(); // nvPicPr
        m_w.writeStartElement(kPic, QStringLiteral("blipFill"));
        m_w.writeStartElement(kA, QStringLiteral("blip"));
        m_w.writeAttribute(kR, QStringLiteral("embed"), QStringLiteral("rIdPic%1").arg(image.image + 1));
        m_w.writeEndElement();
        m_w.writeStartElement(kA, QStringLiteral("stretch"));
        empty(kA, "fillRect", {});
        m_w.writeEndElement(); // stretch
        m_w.writeEndElement(); // blipFill
        m_w.writeStartElement(kPic, QStringLiteral("spPr"));
        m_w.writeStartElement(kA, QStringLiteral("xfrm"));
        empty(kA, "off", {{"x", QStringLiteral("0")}, {"y", QStringLiteral("0")}});
        empty(kA, "ext", {{"cx", cx}, {"cy", cy}});
        m_w.writeEndElement(); // xfrm
        m_w.writeStartElement(kA, QStringLiteral("prstGeom"));
        m_w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        empty(kA, "avLst", {});
        m_w.writeEndElement(); // prstGeom
        m_w.writeEndElement(); // spPr
        m_w.writeEndElement(); // pic
        m_w.writeEndElement(); // graphicData
        m_w.writeEndElement(); // graphic
    }

    const ReportDocument& m_document;
    QByteArray m_xml;
    QBuffer m_buffer;
    QXmlStreamWriter m_w;
    std::set<int> m_pictures;
    int m_shapes = 0;
    int m_drawings = 0;    // pictures written
    int m_drawingBase = 0; // their numbers start after it, apart for the body, headers and footers
    bool m_fields = false;
    PageCount m_count = PageCount::Document;
    int m_total = 0;
};

// How a page is written: its header and footer parts (empty: none), and the margins they leave
// to the body.
struct PageLayout {
    bool apart = false; // the header and footer are parts of their own, not in the body
    QString header, footer;
    std::set<int> headerPictures, footerPictures;
    double top = 0;    // where the body starts
    double bottom = 0; // how high the footer is
};

bool operator==(const PageLayout& a, const PageLayout& b) {
    return a.header == b.header && a.footer == b.footer && std::abs(a.top - b.top) < 0.01 &&
           std::abs(a.bottom - b.bottom) < 0.01;
}

// Whether every item of the body lies between the page's header and footer, so that they can
// be the page's header and footer parts.
bool bodyBetween(const LaidOutPage& page) {
    const double top = page.header.count ? page.header.bottom - 0.01 : -1e9;
    const double bottom = page.footer.count ? page.footer.top + 0.01 : 1e9;
    for (size_t i = 0; i < page.items.size(); ++i) {
        if (page.header.holds(i) || page.footer.holds(i))
            continue;
        if (topOf(page.items[i]) < top || bottomOf(page.items[i]) > bottom)
            return false;
    }
    return true;
}

PageLayout layoutOf(const ReportDocument& document, const LaidOutPage& page, PageCount count, int total) {
    PageLayout layout;
    if ((page.header.count == 0 && page.footer.count == 0) || !bodyBetween(page))
        return layout;
    layout.apart = true;
    if (page.header.count > 0) {
        PartWriter header(document, QStringLiteral("hdr"));
        header.showPageNumbers(count, total);
        const Flow flow = flowOf(page, [&](size_t i) { return page.header.holds(i); });
        header.writeRows(flow, page.width, true);
        layout.top = std::max(page.header.bottom, header.y);
        layout.header = header.finish();
        layout.headerPictures = header.pictures();
    }
    if (page.footer.count > 0) {
        PartWriter footer(document, QStringLiteral("ftr"));
        footer.showPageNumbers(count, total);
        const Flow flow = flowOf(page, [&](size_t i) { return page.footer.holds(i); });
        // A word processor sets the footer on the bottom of the page: it is as high as the band
        // from its first text down, and the body may take the blank space above that.
        double start = page.footer.top;
        if (!flow.rows.empty())
            start += std::clamp(flow.rows.front().top - page.footer.top, 0.0, kFooterSlack);
        footer.y = start;
        footer.writeRows(flow, page.width, true, page.height);
        // The last paragraph fills the band to the bottom of the page.
        layout.bottom = footer.y - start;
        layout.footer = footer.finish();
        layout.footerPictures = footer.pictures();
    }
    return layout;
}

// The header and footer that a section shows, as parts of the package.
struct Section {
    size_t first = 0, last = 0;   // pages
    int header = -1, footer = -1; // part numbers; -1: none
};

// Writes word/document.xml and its header and footer parts. Pages that share their header and
// footer (a report's pages) are one section; a report that starts its page numbers again starts
// a section of its own, numbered from 1.
class DocumentWriter {
public:
    explicit DocumentWriter(const ReportDocument& document) : m_document(document) {}

    void write(ZipPackage& package) {
        layOut();
        const auto& pages = m_document.pages();
        // Every section names its header and footer, empty or not: one that named none would
        // show the previous section's.
        m_headers = std::any_of(m_layouts.begin(), m_layouts.end(),
                                [](const PageLayout& l) { return !l.header.isEmpty(); });
        const bool footers = std::any_of(m_layouts.begin(), m_layouts.end(),
                                         [](const PageLayout& l) { return !l.footer.isEmpty(); });
        const QString emptyHeader = emptyPart(QStringLiteral("hdr"));
        const QString emptyFooter = emptyPart(QStringLiteral("ftr"));

        PartWriter body(m_document, QStringLiteral("document"));
        body.xml().writeStartElement(kW, QStringLiteral("body"));
        for (size_t s = 0; s < m_sections.size(); ++s) {
            Section& section = m_sections[s];
            const PageLayout& layout = m_layouts[section.first];
            const QString firstNumber = QString::number(pages[section.first].number);
            if (m_headers)
                section.header =
                    part(QStringLiteral("header"),
                         layout.header.isEmpty()
                             ? emptyHeader
                             : QString(layout.header).replace(QChar(kFirstPageNumber), firstNumber),
                         layout.headerPictures);
            if (footers)
                section.footer =
                    part(QStringLiteral("footer"),
                         layout.footer.isEmpty()
                             ? emptyFooter
                             : QString(layout.footer).replace(QChar(kFirstPageNumber), firstNumber),
                         layout.footerPictures);
            for (size_t p = section.first; p <= section.last; ++p) {
                const bool lastPage = p == section.last && s + 1 < m_sections.size();
                writePage(body, p, p > section.first, lastPage ? &section : nullptr);
            }
        }
        if (m_sections.empty())
            body.writeRows(Flow{}, 0, true);
        else
            writeSection(body.xml(), m_sections.back());
        body.xml().writeEndElement(); // body
        for (int picture : body.pictures())
            m_pictures.insert(picture);
        // Pictures of the same content (a school's logo on every group's pages) are stored once.
        QHash<QByteArray, int> byContent;
        for (int picture : m_pictures) {
            QByteArray data = png(m_document.image(picture));
            const auto known = byContent.constFind(data);
            if (known != byContent.constEnd()) {
                m_media[picture] = known.value();
                continue;
            }
            m_media[picture] = picture;
            byContent.insert(data, picture);
            package.add(QStringLiteral("word/media/image%1.png").arg(picture + 1), std::move(data));
        }

        package.add(QStringLiteral("word/document.xml"), body.finish().toUtf8());
        package.add(QStringLiteral("word/_rels/document.xml.rels"), documentRelationships(body.pictures()));
        for (const Part& p : m_parts) {
            package.add(QStringLiteral("word/%1.xml").arg(p.name), p.xml.toUtf8());
            if (!p.pictures.empty())
                package.add(QStringLiteral("word/_rels/%1.xml.rels").arg(p.name),
                            relationships({}, p.pictures, {}));
        }
        package.add(QStringLiteral("[Content_Types].xml"), contentTypes());
    }

private:
    struct Part {
        QString kind; // header, footer
        QString name; // header3, footer1
        QString xml;
        std::set<int> pictures;
    };

    // The header and footer of every page, and the sections they make.
    void layOut() {
        const auto& pages = m_document.pages();
        if (pages.empty())
            return;
        // Where each page's numbering starts, and how many pages it has.
        std::vector<size_t> numberingStart(pages.size());
        for (size_t i = 0; i < pages.size(); ++i)
            numberingStart[i] =
                i > 0 && pages[i].number == pages[i - 1].number + 1 ? numberingStart[i - 1] : i;
        std::vector<int> total(pages.size());
        for (size_t i = pages.size(); i-- > 0;)
            total[i] = i + 1 < pages.size() && numberingStart[i + 1] == numberingStart[i] ? total[i + 1]
                                                                                          : pages[i].number;
        const bool oneNumbering = numberingStart.back() == 0;

        m_layouts.clear();
        for (size_t i = 0; i < pages.size(); ++i)
            m_layouts.push_back(layoutOf(m_document, pages[i],
                                         oneNumbering ? PageCount::Document : PageCount::Section, total[i]));
        // A numbering whose pages do not share one header and footer spans sections: its count
        // cannot be the section's.
        if (!oneNumbering) {
            for (size_t start = 0; start < pages.size();) {
                size_t end = start + 1;
                while (end < pages.size() && numberingStart[end] == start)
                    ++end;
                bool shared = true;
                for (size_t i = start + 1; i < end && shared; ++i)
                    shared = sameSection(i);
                if (!shared) {
                    for (size_t i = start; i < end; ++i)
                        m_layouts[i] = layoutOf(m_document, pages[i], PageCount::Literal, total[i]);
                }
                start = end;
            }
        }
        m_sections.clear();
        for (size_t i = 0; i < pages.size(); ++i) {
            // A numbering that starts again is a section of its own only where its page numbers
            // show: every section is a page style to a word processor, and a page style each
            // costs LibreOffice time that grows faster than the pages.
            const bool restartShows = numberingStart[i] == i && showsPageNumbers(m_layouts[i]);
            if (i == 0 || restartShows || !sameSection(i))
                m_sections.push_back({i, i, -1, -1});
            m_sections.back().last = i;
        }
    }

    static bool showsPageNumbers(const PageLayout& layout) {
        const QString field = QStringLiteral("<w:fldSimple");
        return layout.header.contains(field) || layout.footer.contains(field);
    }

    // Whether page `i` goes on the section of the page before it.
    bool sameSection(size_t i) const {
        const auto& pages = m_document.pages();
        return pages[i].width == pages[i - 1].width && pages[i].height == pages[i - 1].height &&
               m_layouts[i] == m_layouts[i - 1];
    }

    QString emptyPart(const QString& root) {
        PartWriter writer(m_document, root);
        writer.writeRows(Flow{}, 0, true);
        return writer.finish();
    }

    // The number of the part that holds `xml`, the same for the same contents.
    int part(const QString& kind, const QString& xml, const std::set<int>& pictures) {
        const auto it = m_partIndex.constFind(xml);
        if (it != m_partIndex.constEnd())
            return it.value();
        const auto count =
            std::count_if(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.kind == kind; });
        m_parts.push_back({kind, kind + QString::number(count + 1), xml, pictures});
        m_pictures.insert(pictures.begin(), pictures.end());
        const int number = int(m_parts.size()) - 1;
        m_partIndex.insert(xml, number);
        return number;
    }

    void writePage(PartWriter& body, size_t index, bool breakBefore, const Section* closes) {
        const LaidOutPage& page = m_document.pages()[index];
        const PageLayout& layout = m_layouts[index];
        const Flow flow = flowOf(
            page, [&](size_t i) { return !layout.apart || !(page.header.holds(i) || page.footer.holds(i)); });
        body.y = std::max(layout.top, m_headers ? kMinimumSpacer : 0.0);
        // Every page starts with a paragraph: LibreOffice does not start a last section on a new
        // page when it starts with a table.
        body.writePageStart(flow.shapes, breakBefore);
        const Flow rows{flow.rows, {}};
        if (closes)
            body.writeRows(rows, page.width, true, {}, [&] { writeSection(body.xml(), *closes); });
        else
            body.writeRows(rows, page.width, false);
    }

    void writeSection(QXmlStreamWriter& w, const Section& section) {
        const LaidOutPage& page = m_document.pages()[section.first];
        const PageLayout& layout = m_layouts[section.first];
        const auto element = [&](const QString& name,
                                 std::initializer_list<std::pair<const char*, QString>> attrs) {
            w.writeStartElement(kW, name);
            for (const auto& [key, value] : attrs)
                w.writeAttribute(kW, QLatin1String(key), value);
            w.writeEndElement();
        };
        w.writeStartElement(kW, QStringLiteral("sectPr"));
        for (const auto& [kind, number] :
             {std::pair{"header", section.header}, std::pair{"footer", section.footer}}) {
            if (number < 0)
                continue;
            w.writeStartElement(kW, QLatin1String(kind) + QStringLiteral("Reference"));
            w.writeAttribute(kW, QStringLiteral("type"), QStringLiteral("default"));
            w.writeAttribute(kR, QStringLiteral("id"), QStringLiteral("rIdPart%1").arg(number + 1));
            w.writeEndElement();
        }
        w.writeStartElement(kW, QStringLiteral("pgSz"));
        w.writeAttribute(kW, QStringLiteral("w"), twips(page.width));
        w.writeAttribute(kW, QStringLiteral("h"), twips(page.height));
        if (page.width > page.height)
            w.writeAttribute(kW, QStringLiteral("orient"), QStringLiteral("landscape"));
        w.writeEndElement();
        const double top = std::max(layout.top, section.header >= 0 ? kMinimumSpacer : 0.0);
        const double bottom = std::max(layout.bottom, section.footer >= 0 ? kMinimumSpacer : 0.0);
        element(QStringLiteral("pgMar"), {{"top", twips(top)},
                                          {"right", QStringLiteral("0")},
                                          {"bottom", twips(bottom)},
                                          {"left", QStringLiteral("0")},
                                          {"header", QStringLiteral("0")},
                                          {"footer", QStringLiteral("0")},
                                          {"gutter", QStringLiteral("0")}});
        element(QStringLiteral("pgNumType"), {{"start", QString::number(page.number)}});
        w.writeEndElement(); // sectPr
    }

    QByteArray relationships(const QByteArray& first, const std::set<int>& pictures,
                             const QList<Part>& parts) const {
        QByteArray xml =
            QByteArrayLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
            first;
        for (int picture : pictures) {
            xml += QStringLiteral(
                       "<Relationship Id=\"rIdPic%1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                       "Target=\"media/image%2.png\"/>")
                       .arg(picture + 1)
                       .arg(m_media.at(picture) + 1)
                       .toUtf8();
        }
        for (qsizetype i = 0; i < parts.size(); ++i) {
            xml += QStringLiteral(
                       "<Relationship Id=\"rIdPart%1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/%2\" "
                       "Target=\"%3.xml\"/>")
                       .arg(i + 1)
                       .arg(parts[i].kind, parts[i].name)
                       .toUtf8();
        }
        return xml + "</Relationships>";
    }

    QByteArray documentRelationships(const std::set<int>& pictures) const {
        return relationships(
            "<Relationship Id=\"rIdStyles\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>",
            pictures, m_parts);
    }

    QByteArray contentTypes() const {
        QByteArray xml = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "<Override PartName=\"/word/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
            "<Override PartName=\"/docProps/core.xml\" "
            "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>");
        for (const Part& p : m_parts) {
            xml += QStringLiteral("<Override PartName=\"/word/%1.xml\" "
                                  "ContentType=\"application/"
                                  "vnd.openxmlformats-officedocument.wordprocessingml.%2+xml\"/>")
                       .arg(p.name, p.kind)
                       .toUtf8();
        }
        return xml + "</Types>";
    }

    static QByteArray png(const QImage& image) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }

    const ReportDocument& m_document;
    std::vector<PageLayout> m_layouts;
    std::vector<Section> m_sections;
    QList<Part> m_parts;
    QHash<QString, int> m_partIndex;
    std::set<int> m_pictures;   // of every part
    std::map<int, int> m_media; // picture -> the picture whose file it shows
    bool m_headers = false;     // every section has a header part
};

QByteArray packageRelationships() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
        "Target=\"docProps/core.xml\"/>"
        "</Relationships>");
}

QByteArray coreProperties(const QString& title) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    w.writeStartElement(
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"),
        QStringLiteral("coreProperties"));
    w.writeTextElement(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("title"),
                       xmlSafe(title));
    w.writeTextElement(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("creator"),
                       QStringLiteral("Tizanova"));
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

QByteArray styles() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:docDefaults><w:rPrDefault><w:rPr>"
        "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"
        "<w:sz w:val=\"20\"/><w:lang w:val=\"es-ES\"/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
        "</w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
        "w:val=\"Normal\"/></w:style>"
        "</w:styles>");
}

} // namespace

QByteArray docxBytes(const ReportDocument& document, const QString& forFile) {
    ZipPackage package;
    package.add(QStringLiteral("_rels/.rels"), packageRelationships());
    package.add(QStringLiteral("docProps/core.xml"), coreProperties(document.title));
    package.add(QStringLiteral("word/styles.xml"), styles());
    DocumentWriter(document).write(package);
    return package.bytes(forFile);
}

void writeDocx(const ReportDocument& document, const QString& path) {
    sys::writeFileAtomically(path, docxBytes(document, path));
}

} // namespace tz::report
