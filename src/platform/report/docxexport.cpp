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

// Writes word/document.xml and collects the pictures it refers to.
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
        bool sectionStarted = true;
        for (size_t i = 0; i < pages.size(); ++i) {
            const LaidOutPage& page = pages[i];
            for (const PageItem& item : page.items) {
                if (const auto* text = std::get_if<TextItem>(&item))
                    writeText(*text);
                else if (const auto* check = std::get_if<CheckItem>(&item))
                    writeCheck(*check);
            }
            const bool last = i + 1 == pages.size();
            const bool sizeChanges =
                !last && (pages[i + 1].width != page.width || pages[i + 1].height != page.height);
            writeAnchor(page, /*breakBefore=*/!sectionStarted, /*endSection=*/sizeChanges);
            sectionStarted = sizeChanges;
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

    void writeText(const TextItem& text) {
        if (text.text.trimmed().isEmpty())
            return;
        const FontStyle& font = m_document.font(text.font);
        // The frame starts at the first line, so vertical centring in the box survives.
        QRectF box = text.box;
        if (!text.lines.isEmpty()) {
            const double top = text.lines.front().baseline - font.size * 0.93 / kPointsPerMm;
            box.setTop(std::max(box.top(), top));
        }
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        framePr(box);
        element(QStringLiteral("spacing"), {{"before", QStringLiteral("0")},
                                            {"after", QStringLiteral("0")},
                                            {"line", QStringLiteral("240")},
                                            {"lineRule", QStringLiteral("auto")}});
        element(QStringLiteral("jc"), {{"val", text.align == HAlign::Center  ? QStringLiteral("center")
                                               : text.align == HAlign::Right ? QStringLiteral("right")
                                                                             : QStringLiteral("left")}});
        m_w.writeEndElement(); // pPr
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
        m_w.writeEndElement(); // p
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

    // The page's ordinary paragraph: the frames before it belong to it, and it carries the shapes.
    void writeAnchor(const LaidOutPage& page, bool breakBefore, bool endSection) {
        m_w.writeStartElement(kW, QStringLiteral("p"));
        m_w.writeStartElement(kW, QStringLiteral("pPr"));
        if (breakBefore)
            element(QStringLiteral("pageBreakBefore"));
        element(QStringLiteral("spacing"), {{"before", QStringLiteral("0")},
                                            {"after", QStringLiteral("0")},
                                            {"line", QStringLiteral("20")},
                                            {"lineRule", QStringLiteral("exact")}});
        if (endSection)
            writeSection(page);
        m_w.writeEndElement(); // pPr
        for (const PageItem& item : page.items) {
            const bool shape = std::holds_alternative<LineItem>(item) ||
                               std::holds_alternative<RectItem>(item) ||
                               std::holds_alternative<ImageItem>(item);
            if (!shape)
                continue;
            m_w.writeStartElement(kW, QStringLiteral("r"));
            m_w.writeStartElement(kW, QStringLiteral("pict"));
            if (const auto* line = std::get_if<LineItem>(&item))
                shapeLine(line->from, line->to, line->stroke);
            else if (const auto* rect = std::get_if<RectItem>(&item))
                shapeRect(*rect);
            else if (const auto* image = std::get_if<ImageItem>(&item))
                shapeImage(*image);
            m_w.writeEndElement(); // pict
            m_w.writeEndElement(); // r
        }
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
