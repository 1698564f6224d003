#include "docxexport.h"

#include "platform/report/reportdocument.h"
#include "platform/report/zippackage.h"
#include "platform/sys/files.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace tz::report {

namespace {

constexpr double kTwipsPerMm = 1440 / 25.4;
constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kAnchorHeight = 1 / kPointsPerMm;  // the paragraph that starts a page: one point
constexpr double kMinimumSpacer = 1 / kPointsPerMm; // the lowest paragraph word processors keep
constexpr double kPadding = 0.5;                    // millimetres between a box and its text
constexpr double kWrapSlack = 0.4;                  // more width than laid out: never an extra line
constexpr double kAscent = 0.905;                   // of the Arial family, in ems
constexpr double kLineSpacing = 1.149;              // line height of the Arial family, in ems

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kV = QStringLiteral("urn:schemas-microsoft-com:vml");
const QString kO = QStringLiteral("urn:schemas-microsoft-com:office:office");

QString twips(double mm) {
    return QString::number(qRound(mm * kTwipsPerMm));
}

QString points(double mm) {
    return QString::number(mm * kPointsPerMm, 'f', 2) + QStringLiteral("pt");
}

QString hex(const QColor& color) {
    return color.name(QColor::HexRgb).mid(1).toUpper();
}

// XML 1.0 cannot carry most control characters.
QString xmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n')
            out += c;
    }
    return out;
}

QString dashStyle(LineStyle style) {
    return style == LineStyle::Dash  ? QStringLiteral("dash")
           : style == LineStyle::Dot ? QStringLiteral("dot")
                                     : QStringLiteral("solid");
}

// A text of a page with the box drawn around it (its frame and fill), or a check box.
struct Block {
    QRectF box;
    const TextItem* text = nullptr;
    const PageItem* frameItem = nullptr; // holds a RectItem
    const CheckItem* check = nullptr;
    const RectItem* frame() const { return frameItem ? &std::get<RectItem>(*frameItem) : nullptr; }
};

// Texts whose boxes share a band of the page, left to right.
struct Row {
    double top = 0, bottom = 0;
    std::vector<Block> blocks;
    std::vector<double> edges; // left and right edges of the blocks: the table's columns
    bool overlapping = false;  // two boxes cover each other: they keep their places in frames
    bool table() const { return blocks.size() > 1 || blocks[0].frameItem || blocks[0].check; }
};

constexpr double kSlack = 0.3; // millimetres: what two boxes may share and still sit side by side

bool sameEdges(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i] - b[i]) > 0.05)
            return false;
    }
    return true;
}

// The page's texts in bands from top to bottom; lines, boxes and pictures that frame no text are
// left to the page's shapes.
std::vector<Row> rowsOf(const LaidOutPage& page, std::vector<const PageItem*>& shapes) {
    std::vector<Block> blocks;
    const auto& items = page.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (const auto* rect = std::get_if<RectItem>(&items[i])) {
            const auto* text = i + 1 < items.size() ? std::get_if<TextItem>(&items[i + 1]) : nullptr;
            if (text && text->box == rect->box) {
                blocks.push_back({text->box, text, &items[i], nullptr});
                ++i;
            } else {
                shapes.push_back(&items[i]);
            }
        } else if (const auto* text = std::get_if<TextItem>(&items[i])) {
            if (!text->text.trimmed().isEmpty())
                blocks.push_back({text->box, text, nullptr, nullptr});
        } else if (const auto* check = std::get_if<CheckItem>(&items[i])) {
            blocks.push_back({check->box, nullptr, nullptr, check});
        } else {
            shapes.push_back(&items[i]);
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.box.top() < b.box.top(); });
    std::vector<Row> rows;
    for (const Block& block : blocks) {
        if (rows.empty() || block.box.top() >= rows.back().bottom - kSlack)
            rows.push_back({block.box.top(), block.box.bottom(), {}, {}, false});
        Row& row = rows.back();
        row.bottom = std::max(row.bottom, block.box.bottom());
        row.blocks.push_back(block);
    }
    for (Row& row : rows) {
        std::stable_sort(row.blocks.begin(), row.blocks.end(),
                         [](const Block& a, const Block& b) { return a.box.left() < b.box.left(); });
        for (size_t i = 0; i < row.blocks.size(); ++i) {
            const QRectF& box = row.blocks[i].box;
            if (i > 0 && box.left() < row.blocks[i - 1].box.right() - kSlack)
                row.overlapping = true;
            if (row.edges.empty() || box.left() > row.edges.back() + 0.05)
                row.edges.push_back(box.left());
            row.edges.push_back(std::max(box.right(), row.edges.back() + 0.5));
        }
    }
    return rows;
}

// Writes word/document.xml and collects the pictures it refers to. The pages flow as a word
// processor expects them: each page starts after a page break with a paragraph that holds its
// lines, boxes and pictures (anchored to the page), then its texts follow top to bottom, a lone
// text as a paragraph, texts side by side (and framed texts) as rows of a table. Only texts that
// cover one another keep a frame at their place.
class DocumentWriter {
public:
    explicit DocumentWriter(const ReportDocument& document) : m_document(document) {}

    QByteArray write() {
        QBuffer buffer(&m_xml);
        buffer.open(QIODevice::WriteOnly);
        m_w.setDevice(&buffer);
        m_w.writeStartDocument(QStringLiteral("1.0"), true);
        m_w.writeNamespace(kW, QStringLiteral("w"));
        m_w.writeNamespace(kR, QStringLiteral("r"));
        m_w.writeNamespace(kV, QStringLiteral("v"));
        m_w.writeNamespace(kO, QStringLiteral("o"));
        m_w.writeStartElement(kW, QStringLiteral("document"));
        m_w.writeStartElement(kW, QStringLiteral("body"));
        const auto& pages = m_document.pages();
        for (size_t i = 0; i < pages.size(); ++i) {
            const LaidOutPage& page = pages[i];
            // A page of another size ends the section of the pages before it (and so the page).
            const bool newSection =
                i > 0 && (pages[i - 1].width != page.width || pages[i - 1].height != page.height);
            if (newSection)
                writeSectionBreak(pages[i - 1]);
            writePage(page, i > 0 && !newSection);
        }
        writeSection(pages.back());
        m_w.writeEndElement(); // body
        m_w.writeEndElement(); // document
        m_w.writeEndDocument();
        return m_xml;
    }

    const QList<int>& pictures() const { return m_pictures; }

private:
    void attr(const QString& name, const QString& value) { m_w.writeAttribute(kW, name, value); }

    void element(const QString& name, std::initializer_list<std::pair<const char*, QString>> attrs = {}) {
        m_w.writeStartElement(kW, name);
        for (const auto& [key, value] : attrs)
            attr(QLatin1String(key), value);
        m_w.writeEndElement();
    }

    void writePage(const LaidOutPage& page, bool breakBefore) {
        std::vector<const PageItem*> shapes;
        const std::vector<Row> rows = rowsOf(page, shapes);
        for (const Row& row : rows) {
            for (const Block& block : row.blocks) {
                if (row.overlapping && block.frameItem)
                    shapes.push_back(block.frameItem);
            }
        }
        writeAnchor(shapes, breakBefore);
        m_y = kAnchorHeight;
        const std::vector<double>* lastTable = nullptr;
        const auto endTable = [&] {
            if (lastTable)
                m_w.writeEndElement(); // tbl
            lastTable = nullptr;
        };
        for (const Row& row : rows) {
            if (row.overlapping) {
                endTable();
                for (const Block& block : row.blocks)
                    writeFramed(block);
                continue;
            }
            if (!row.table()) {
                endTable();
                writeParagraph(*row.blocks[0].text, page.width);
                continue;
            }
            const bool continues = lastTable && sameEdges(*lastTable, row.edges) && row.top - m_y < kSlack;
            if (!continues) {
                // Something must stand between two tables, or word processors join them.
                const bool afterTable = lastTable != nullptr;
                endTable();
                writeSpacer(std::max(row.top - m_y, afterTable ? kMinimumSpacer : 0.0));
                startTable(row.edges);
            }
            writeTableRow(row);
            lastTable = &row.edges;
            m_y = std::max(m_y, row.bottom);
        }
        endTable();
    }

    void spacing(double before, double line) {
        element(QStringLiteral("spacing"), {{"before", twips(std::max(0.0, before))},
                                            {"after", QStringLiteral("0")},
                                            {"line", twips(std::max(line, kMinimumSpacer))},
                                            {"lineRule", QStringLiteral("exact")}});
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
        m_y += height;
    }

    void writeRuns(const TextItem& text) {
        const FontStyle& font = m_document.font(text.font);
        m_w.writeStartElement(kW, QStringLiteral("r"));
        runProperties(font, text.color, font.size);
        const QStringList lines = xmlSafe(text.text).split(u'\n');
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

    // A text alone in its band: a paragraph indented to its box, its lines as high as laid out.
    void writeParagraph(const TextItem& text, double pageWidth) {
        const double top = firstLineTop(text);
        const double pad = text.align == HAlign::Left && !text.lines.isEmpty()
                               ? std::clamp(text.lines.front().x - text.box.left(), 0.0, 5.0)
                               : kPadding;
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        spacing(top - m_y, lineHeight(text));
        element(QStringLiteral("ind"),
                {{"left", twips(text.box.left() + pad)},
                 {"right", twips(std::max(0.0, pageWidth - text.box.right() + pad - kWrapSlack))}});
        element(QStringLiteral("jc"), {{"val", justification(text.align)}});
        m_w.writeEndElement(); // pPr
        writeRuns(text);
        m_w.writeEndElement(); // p
        m_y = std::max(m_y, top) + double(std::max<qsizetype>(1, text.lines.size())) * lineHeight(text);
    }

    void startTable(const std::vector<double>& edges) {
        m_w.writeStartElement(kW, QStringLiteral("tbl"));
        m_w.writeStartElement(kW, QStringLiteral("tblPr"));
        element(QStringLiteral("tblW"),
                {{"w", twips(edges.back() - edges.front())}, {"type", QStringLiteral("dxa")}});
        element(QStringLiteral("tblInd"), {{"w", twips(edges.front())}, {"type", QStringLiteral("dxa")}});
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
        for (size_t i = 1; i < edges.size(); ++i)
            element(QStringLiteral("gridCol"), {{"w", twips(edges[i] - edges[i - 1])}});
        m_w.writeEndElement(); // tblGrid
    }

    void border(const char* side, bool drawn, const Stroke& stroke) {
        if (!drawn) {
            element(QLatin1String(side), {{"val", QStringLiteral("nil")}});
            return;
        }
        const QString style = stroke.style == LineStyle::Dash  ? QStringLiteral("dashed")
                              : stroke.style == LineStyle::Dot ? QStringLiteral("dotted")
                                                               : QStringLiteral("single");
        element(QLatin1String(side),
                {{"val", style},
                 {"sz", QString::number(std::clamp(qRound(stroke.width * kPointsPerMm * 8), 2, 96))},
                 {"space", QStringLiteral("0")},
                 {"color", hex(stroke.color)}});
    }

    void writeTableRow(const Row& row) {
        m_w.writeStartElement(kW, QStringLiteral("tr"));
        m_w.writeStartElement(kW, QStringLiteral("trPr"));
        element(QStringLiteral("trHeight"),
                {{"val", twips(row.bottom - row.top)}, {"hRule", QStringLiteral("atLeast")}});
        element(QStringLiteral("cantSplit"));
        m_w.writeEndElement(); // trPr
        size_t next = 0;
        for (size_t column = 0; column + 1 < row.edges.size(); ++column) {
            const double left = row.edges[column], width = row.edges[column + 1] - left;
            const Block* block =
                next < row.blocks.size() && std::abs(row.blocks[next].box.left() - left) < 0.06
                    ? &row.blocks[next++]
                    : nullptr;
            writeCell(block, width, row.top);
        }
        m_w.writeEndElement(); // tr
    }

    void writeCell(const Block* block, double width, double rowTop) {
        m_w.writeStartElement(kW, QStringLiteral("tc"));
        m_w.writeStartElement(kW, QStringLiteral("tcPr"));
        element(QStringLiteral("tcW"), {{"w", twips(width)}, {"type", QStringLiteral("dxa")}});
        const RectItem* rect = block ? block->frame() : nullptr;
        const Frame frame = rect ? rect->frame : Frame{};
        m_w.writeStartElement(kW, QStringLiteral("tcBorders"));
        border("top", frame.top, frame.stroke);
        border("left", frame.left, frame.stroke);
        border("bottom", frame.bottom, frame.stroke);
        border("right", frame.right, frame.stroke);
        m_w.writeEndElement(); // tcBorders
        if (rect && rect->fill.isValid())
            element(QStringLiteral("shd"), {{"val", QStringLiteral("clear")},
                                            {"color", QStringLiteral("auto")},
                                            {"fill", hex(rect->fill)}});
        m_w.writeEndElement(); // tcPr
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        if (block && block->text) {
            const TextItem& text = *block->text;
            spacing(firstLineTop(text) - rowTop, lineHeight(text));
            element(QStringLiteral("jc"), {{"val", justification(text.align)}});
        } else if (block && block->check) {
            spacing(block->box.top() - rowTop, block->box.height());
        } else {
            spacing(0, kMinimumSpacer);
        }
        m_w.writeEndElement(); // pPr
        if (block && block->text && !block->text->text.isEmpty())
            writeRuns(*block->text);
        else if (block && block->check)
            writeCheckRun(*block->check);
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

    // A text that covers another keeps its place in a frame anchored to the page, its frame and
    // fill among the page's shapes.
    void writeFramed(const Block& block) {
        if (block.check) {
            writeCheck(*block.check);
            return;
        }
        const TextItem& text = *block.text;
        if (text.text.trimmed().isEmpty())
            return;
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
        m_w.writeStartElement(kW, QStringLiteral("r"));
        runProperties(FontStyle{}, check.stroke.color, std::max(6.0, check.box.height() * kPointsPerMm));
        m_w.writeTextElement(kW, QStringLiteral("t"),
                             check.checked ? QStringLiteral("☒") : QStringLiteral("☐"));
        m_w.writeEndElement();
        m_w.writeEndElement();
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

    void shapeImage(const ImageItem& image) {
        int number = int(m_pictures.indexOf(image.image));
        if (number < 0) {
            m_pictures.append(image.image);
            number = int(m_pictures.size()) - 1;
        }
        m_w.writeStartElement(kV, QStringLiteral("rect"));
        m_w.writeAttribute(QStringLiteral("style"), shapeStyle(image.box));
        ++m_shapes;
        m_w.writeAttribute(QStringLiteral("stroked"), QStringLiteral("f"));
        m_w.writeStartElement(kV, QStringLiteral("fill"));
        m_w.writeAttribute(kR, QStringLiteral("id"), QStringLiteral("rIdPic%1").arg(number + 1));
        m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("frame"));
        m_w.writeEndElement();
        m_w.writeEndElement();
    }

    // The page's first paragraph, one point high: it starts the page and holds its lines, boxes
    // and pictures, placed on the page.
    void writeAnchor(const std::vector<const PageItem*>& shapes, bool breakBefore) {
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        if (breakBefore)
            element(QStringLiteral("pageBreakBefore"));
        spacing(0, kAnchorHeight);
        m_w.writeEndElement(); // pPr
        for (const PageItem* item : shapes) {
            m_w.writeStartElement(kW, QStringLiteral("r"));
            m_w.writeStartElement(kW, QStringLiteral("pict"));
            if (const auto* line = std::get_if<LineItem>(item))
                shapeLine(line->from, line->to, line->stroke);
            else if (const auto* rect = std::get_if<RectItem>(item))
                shapeRect(*rect);
            else if (const auto* image = std::get_if<ImageItem>(item))
                shapeImage(*image);
            m_w.writeEndElement(); // pict
            m_w.writeEndElement(); // r
        }
        m_w.writeEndElement(); // p
    }

    // Ends the section of the pages before: the next page starts a section of its own size.
    void writeSectionBreak(const LaidOutPage& previous) {
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        spacing(0, kMinimumSpacer);
        writeSection(previous);
        m_w.writeEndElement(); // pPr
        m_w.writeEndElement(); // p
    }

    void writeSection(const LaidOutPage& page) {
        m_w.writeStartElement(kW, QStringLiteral("sectPr"));
        m_w.writeStartElement(kW, QStringLiteral("pgSz"));
        attr(QStringLiteral("w"), twips(page.width));
        attr(QStringLiteral("h"), twips(page.height));
        if (page.width > page.height)
            attr(QStringLiteral("orient"), QStringLiteral("landscape"));
        m_w.writeEndElement();
        element(QStringLiteral("pgMar"), {{"top", QStringLiteral("0")},
                                          {"right", QStringLiteral("0")},
                                          {"bottom", QStringLiteral("0")},
                                          {"left", QStringLiteral("0")},
                                          {"header", QStringLiteral("0")},
                                          {"footer", QStringLiteral("0")},
                                          {"gutter", QStringLiteral("0")}});
        m_w.writeEndElement();
    }

    const ReportDocument& m_document;
    QByteArray m_xml;
    QXmlStreamWriter m_w;
    QList<int> m_pictures; // document image indexes, in relationship order
    int m_shapes = 0;
    double m_y = 0; // how far down the page the flow has reached, in millimetres
};

QByteArray contentTypes() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "</Types>");
}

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

QByteArray documentRelationships(int pictures) {
    QByteArray xml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>");
    for (int i = 1; i <= pictures; ++i) {
        xml += QStringLiteral(
                   "<Relationship Id=\"rIdPic%1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                   "Target=\"media/image%1.png\"/>")
                   .arg(i)
                   .toUtf8();
    }
    xml += "</Relationships>";
    return xml;
}

QByteArray png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

QByteArray docxBytes(const ReportDocument& document, const QString& forFile) {
    DocumentWriter writer(document);
    ZipPackage package;
    package.add(QStringLiteral("[Content_Types].xml"), contentTypes());
    package.add(QStringLiteral("_rels/.rels"), packageRelationships());
    package.add(QStringLiteral("docProps/core.xml"), coreProperties(document.title));
    package.add(QStringLiteral("word/document.xml"), writer.write());
    package.add(QStringLiteral("word/styles.xml"), styles());
    package.add(QStringLiteral("word/_rels/document.xml.rels"),
                documentRelationships(int(writer.pictures().size())));
    for (qsizetype i = 0; i < writer.pictures().size(); ++i)
        package.add(QStringLiteral("word/media/image%1.png").arg(i + 1),
                    png(document.image(writer.pictures()[i])));
    return package.bytes(forFile);
}

void writeDocx(const ReportDocument& document, const QString& path) {
    sys::writeFileAtomically(path, docxBytes(document, path));
}

} // namespace tz::report
