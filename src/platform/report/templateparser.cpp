/*
 * Parses a template's XML into a ReportTemplate. TemplateReader::read walks the document depth
 * first with QXmlStreamReader. Each readX method starts on an element's start tag, consumes
 * everything through its end tag and returns its piece of the model. Reader fields pass context
 * down the tree: m_font gives new objects the report's default font, m_pageWidth gives data bands
 * the current page's body width, m_repeatHeader carries a header's repeat flag to its data band,
 * and m_masters stacks the datasets of enclosing data bands for filters. Every problem throws
 * ReportError naming the file and the reader's current line.
 */
#include "templateparser.h"

#include "platform/report/reporterror.h"
#include "platform/report/reporttemplate.h"
#include "platform/sys/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <stdexcept>

namespace tz::report {

namespace {

struct PaperSize {
    const char* name;
    double width, height;
};

// Portrait sizes in millimetres; landscape swaps them in readPage.
constexpr PaperSize kPapers[] = {
    {"a3", 297, 420}, {"a4", 210, 297}, {"a5", 148, 210}, {"letter", 215.9, 279.4}};

// Reads one template; every method either fills the model or throws with the file and line.
class TemplateReader {
public:
    TemplateReader(const QByteArray& xml, QString path) : m_xml(xml), m_path(std::move(path)) {}

    std::shared_ptr<ReportTemplate> read() {
        auto report = std::make_shared<ReportTemplate>();
        report->filePath = m_path;
        // readNextStartElement returns false when there is no root element or the input is not
        // XML.
        if (!m_xml.readNextStartElement())
            fail(QStringLiteral("no es un documento XML de plantilla"));
        if (m_xml.name() != u"report")
            fail(QStringLiteral("el elemento raíz debe ser <report>, no <%1>").arg(m_xml.name()));
        // The root's line is kept for later messages.
        report->line = int(m_xml.lineNumber());
        Attributes a = attributes({"name", "onBegin", "font", "fontSize"});
        report->name = a.text("name");
        report->onBegin = a.text("onBegin").toLower();
        if (a.has("font"))
            report->defaultFont.family = a.text("font");
        report->defaultFont.size = a.number("fontSize", report->defaultFont.size);
        // Copied before any page is read, so every object starts from the report's default font.
        m_font = report->defaultFont;
        // readNextStartElement returns false at the current element's end tag; this loop and the
        // similar ones below end at the element's close.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"page") {
                report->pages.push_back(readPage());
            } else if (m_xml.name() == u"variable") {
                Attributes v = attributes({"name", "value"});
                if (v.text("name").trimmed().isEmpty())
                    fail(QStringLiteral("<variable> necesita el atributo name"));
                // The name is trimmed and lower-cased, and the value is kept as written. Repeated
                // names are all kept, in file order.
                report->variables.emplace_back(v.text("name").trimmed().toLower(), v.text("value"));
                m_xml.skipCurrentElement();
            } else {
                unexpected();
            }
        }
        // readNextStartElement also returns false on an XML error, so without this check a
        // malformed or truncated file would look like a normal end.
        checkXml();
        if (report->pages.empty())
            fail(QStringLiteral("la plantilla no tiene ninguna página <page>"));
        return report;
    }

private:
    // The attributes of the current element; asking for one not declared is a programming error,
    // an attribute in the file that is not declared is the template's error.
    class Attributes {
    public:
        Attributes(TemplateReader& reader, QXmlStreamAttributes attrs)
            : m_reader(reader), m_attrs(std::move(attrs)) {}

        bool has(const char* name) const { return m_attrs.hasAttribute(QLatin1String(name)); }
        QString text(const char* name, const QString& fallback = {}) const {
            return has(name) ? m_attrs.value(QLatin1String(name)).toString() : fallback;
        }
        double number(const char* name, double fallback) const {
            if (!has(name))
                return fallback;
            bool ok = false;
            const double v = text(name).trimmed().toDouble(&ok);
            if (!ok)
                m_reader.fail(QStringLiteral("el atributo %1=\"%2\" no es un número")
                                  .arg(QLatin1String(name), text(name)));
            return v;
        }
        bool flag(const char* name, bool fallback) const {
            if (!has(name))
                return fallback;
            const QString v = text(name).trimmed().toLower();
            // Lower-cased first, so "Sí" and "TRUE" are accepted too.
            if (v == u"true" || v == u"1" || v == u"yes" || v == u"sí" || v == u"si")
                return true;
            if (v == u"false" || v == u"0" || v == u"no")
                return false;
            m_reader.fail(QStringLiteral("el atributo %1=\"%2\" debe ser true o false")
                              .arg(QLatin1String(name), text(name)));
        }
        QColor color(const char* name, const QColor& fallback) const {
            if (!has(name))
                return fallback;
            // QColor::fromString takes colour names such as "red" and hex forms such as "#336699".
            const QColor c = QColor::fromString(text(name).trimmed());
            if (!c.isValid())
                m_reader.fail(
                    QStringLiteral("el color %1=\"%2\" no es válido").arg(QLatin1String(name), text(name)));
            return c;
        }

    private:
        TemplateReader& m_reader;
        QXmlStreamAttributes m_attrs;
    };

    // The line is the reader's current one, that of the element or attribute being read.
    [[noreturn]] void fail(const QString& reason) const {
        throw ReportError(QStringLiteral("La plantilla %1, línea %2: %3.")
                              .arg(QDir::toNativeSeparators(m_path))
                              .arg(m_xml.lineNumber())
                              .arg(reason));
    }

    [[noreturn]] void unexpected() const {
        fail(QStringLiteral("el elemento <%1> no se admite aquí").arg(m_xml.name()));
    }

    void checkXml() const {
        if (m_xml.hasError())
            fail(QStringLiteral("XML mal formado (%1)").arg(m_xml.errorString()));
    }

    Attributes attributes(std::initializer_list<const char*> allowed) {
        const QXmlStreamAttributes attrs = m_xml.attributes();
        // Every attribute in the file must be in the element's allowed list, so a misspelt
        // attribute stops the parse instead of being ignored.
        for (const QXmlStreamAttribute& attr : attrs) {
            bool known = false;
            for (const char* name : allowed)
                known = known || attr.name() == QLatin1String(name);
            if (!known)
                fail(QStringLiteral("el atributo %1 no se admite en <%2>").arg(attr.name(), m_xml.name()));
        }
        return Attributes(*this, attrs);
    }

    TextExpression expression(const QString& source) const {
        try {
            // TextExpression::parse reports bad sources with std::invalid_argument. Here that
            // becomes a template error quoting the source.
            return TextExpression::parse(source);
        } catch (const std::invalid_argument& e) {
            fail(QStringLiteral("en el texto «%1» %2").arg(source, QString::fromUtf8(e.what())));
        }
    }

    TemplatePage readPage() {
        TemplatePage page;
        page.line = int(m_xml.lineNumber());
        Attributes a = attributes({"name", "size", "orientation", "width", "height", "margins", "visible"});
        page.name = a.text("name").toLower();
        page.visible = a.flag("visible", true);
        // A4 when no size is given; the size is lower-cased, so "A4" and "a4" match.
        const QString size = a.text("size", QStringLiteral("A4")).toLower();
        bool found = false;
        for (const PaperSize& paper : kPapers) {
            if (size == QLatin1String(paper.name)) {
                page.width = paper.width;
                page.height = paper.height;
                found = true;
            }
        }
        if (!found)
            fail(QStringLiteral("el tamaño de página «%1» no se conoce (A3, A4, A5, Letter)")
                     .arg(a.text("size")));
        const QString orientation = a.text("orientation", QStringLiteral("portrait")).toLower();
        // Landscape swaps width and height: A4 becomes 297 × 210.
        if (orientation == u"landscape")
            std::swap(page.width, page.height);
        else if (orientation != u"portrait")
            fail(QStringLiteral("la orientación debe ser portrait o landscape"));
        // Explicit width and height are applied after the orientation, so they win over the named
        // size.
        page.width = a.number("width", page.width);
        page.height = a.number("height", page.height);
        if (a.has("margins")) {
            // Numbers are separated by blanks: "5" sets all four margins to 5, and "10 15 10 15"
            // sets left, top, right and bottom in that order. Two or three numbers are rejected.
            const QStringList parts = a.text("margins").split(u' ', Qt::SkipEmptyParts);
            QList<double> values;
            for (const QString& part : parts) {
                bool ok = false;
                values.append(part.toDouble(&ok));
                if (!ok)
                    fail(QStringLiteral("los márgenes «%1» no son números").arg(a.text("margins")));
            }
            if (values.size() == 1)
                values = {values[0], values[0], values[0], values[0]};
            if (values.size() != 4)
                fail(QStringLiteral(
                    "los márgenes son uno o cuatro números (izquierdo, superior, derecho, inferior)"));
            page.marginLeft = values[0];
            page.marginTop = values[1];
            page.marginRight = values[2];
            page.marginBottom = values[3];
        }
        // Kept for readData, whose default column width divides this page's body width.
        m_pageWidth = page.bodyWidth();
        // A <band> is read as a Static band and moved out of its unique_ptr into the body list. A
        // <data> band goes to readData.
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == u"reportTitle")
                page.reportTitle = readBand(BandKind::ReportTitle);
            else if (name == u"pageHeader")
                page.pageHeader = readBand(BandKind::PageHeader);
            else if (name == u"columnHeader")
                page.columnHeader = readBand(BandKind::ColumnHeader);
            else if (name == u"pageFooter")
                page.pageFooter = readBand(BandKind::PageFooter);
            else if (name == u"summary")
                page.summary = readBand(BandKind::Summary);
            else if (name == u"band")
                page.body.push_back(std::move(*readBand(BandKind::Static)));
            else if (name == u"data")
                page.body.push_back(readData());
            else
                unexpected();
        }
        checkXml();
        return page;
    }

    // A plain band: its objects and an optional child band.
    std::unique_ptr<Band> readBand(BandKind kind) {
        auto band = std::make_unique<Band>();
        band->kind = kind;
        band->line = int(m_xml.lineNumber());
        // Only a data header accepts repeat. Its value is left in m_repeatHeader, and readData
        // copies it as soon as this returns.
        if (kind == BandKind::DataHeader) {
            Attributes a = attributes({"name", "height", "visible", "onBeforePrint", "outline", "repeat"});
            readBandAttributes(*band, a);
            m_repeatHeader = a.flag("repeat", false);
        } else {
            Attributes a = attributes({"name", "height", "visible", "onBeforePrint", "outline"});
            readBandAttributes(*band, a);
        }
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"child") {
                // A second <child> is an error rather than replacing the first.
                if (band->child)
                    fail(QStringLiteral("una banda solo puede tener una banda <child>"));
                band->child = readBand(BandKind::Child);
            } else {
                // Any other element is taken as an object; readObject rejects names it does not
                // know.
                band->objects.push_back(readObject());
            }
        }
        checkXml();
        return band;
    }

    void readBandAttributes(Band& band, const Attributes& a) {
        band.name = a.text("name").toLower();
        band.height = a.number("height", 0);
        band.visible = a.flag("visible", true);
        band.onBeforePrint = a.text("onBeforePrint").toLower();
        if (a.has("outline"))
            band.outline = expression(a.text("outline"));
        // A height of zero is allowed.
        if (band.height < 0)
            fail(QStringLiteral("la altura de una banda no puede ser negativa"));
    }

    Band readData() {
        Band band;
        band.kind = BandKind::Data;
        band.line = int(m_xml.lineNumber());
        Attributes a = attributes({"name", "height", "visible", "onBeforePrint", "outline", "dataset",
                                   "filter", "startNewPage", "resetPageNumbers", "columns", "columnWidth"});
        readBandAttributes(band, a);
        band.dataset = a.text("dataset").trimmed().toLower();
        if (band.dataset.isEmpty())
            fail(QStringLiteral("la banda <data> necesita el atributo dataset"));
        band.startNewPage = a.flag("startNewPage", false);
        band.resetPageNumbers = a.flag("resetPageNumbers", false);
        // The count is truncated: "2.7" gives 2, and "0.5" gives 0, which is rejected below.
        band.columns = int(a.number("columns", 1));
        if (band.columns < 1)
            fail(QStringLiteral("columns debe ser 1 o más"));
        // An explicit columnWidth wins. Otherwise several columns share the body width (190 mm
        // over 2 columns → 95 mm), and a single column keeps 0.
        band.columnWidth = a.number("columnWidth", band.columns > 1 ? m_pageWidth / band.columns : 0);
        // Read before this band's own dataset is pushed, so a filter can only name datasets of
        // enclosing bands.
        if (a.has("filter"))
            band.filter = readFilter(a.text("filter"), band.dataset);
        // Stays on the stack while the children are read, so nested data bands can filter against
        // this band; it is popped once the children are done.
        m_masters.push_back(band.dataset);
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == u"header") {
                band.header = readBand(BandKind::DataHeader);
                // m_repeatHeader now holds the value that readBand just read from this header.
                band.repeatHeader = m_repeatHeader;
            } else if (name == u"footer") {
                band.footer = readBand(BandKind::DataFooter);
            } else if (name == u"group") {
                band.groups.push_back(readGroup());
            } else if (name == u"data") {
                band.details.push_back(readData());
            } else if (name == u"child") {
                if (band.child)
                    fail(QStringLiteral("una banda solo puede tener una banda <child>"));
                band.child = readBand(BandKind::Child);
            } else {
                band.objects.push_back(readObject());
            }
        }
        checkXml();
        m_masters.pop_back();
        // Checked after the children are read, when the nested bands are known.
        if (band.columns > 1 && !band.details.empty())
            fail(QStringLiteral("una banda <data> en varias columnas no puede tener bandas de detalle"));
        return band;
    }

    std::vector<FilterTerm> readFilter(const QString& text, const QString& dataset) {
        // Terms are separated by "and" between blanks, in any case, or by ';': "idpedido =
        // pedidos.id; linea = pedidos.linea" gives two terms.
        static const QRegularExpression separator(QStringLiteral("\\s+and\\s+|;"),
                                                  QRegularExpression::CaseInsensitiveOption);
        std::vector<FilterTerm> terms;
        for (const QString& part : text.split(separator, Qt::SkipEmptyParts)) {
            const QStringList sides = part.split(u'=');
            if (sides.size() != 2)
                fail(QStringLiteral("el filtro «%1» debe ser campo = conjunto.campo").arg(part.trimmed()));
            // A bare column belongs to this band's dataset; "set.column" is split at its first
            // dot.
            const auto side = [&](const QString& s) {
                const QString t = s.trimmed().toLower();
                const qsizetype dot = t.indexOf(u'.');
                return dot < 0 ? std::pair{dataset, t} : std::pair{t.left(dot), t.mid(dot + 1)};
            };
            auto left = side(sides[0]);
            auto right = side(sides[1]);
            // Either order works. In a band over "lineas", "pedidos.id = idpedido" gives left
            // (pedidos, id) and right (lineas, idpedido). After the swap the term becomes
            // {idpedido, pedidos, id}.
            if (left.first != dataset)
                std::swap(left, right);
            if (left.first != dataset || left.second.isEmpty() || right.second.isEmpty())
                fail(QStringLiteral("el filtro «%1» debe comparar un campo de %2 con uno de la banda maestra")
                         .arg(part.trimmed(), dataset));
            // The master side must name the dataset of a data band enclosing this one. A term with
            // two bare columns therefore passes only if an enclosing band uses the same dataset.
            if (std::find(m_masters.begin(), m_masters.end(), right.first) == m_masters.end())
                fail(QStringLiteral("el filtro «%1» nombra el conjunto %2, que no es el de ninguna banda que "
                                    "contenga esta")
                         .arg(part.trimmed(), right.first));
            terms.push_back({left.second, right.first, right.second});
        }
        return terms;
    }

    Group readGroup() {
        Group group;
        Attributes a = attributes({"expression", "startNewPage"});
        // A group has no default expression.
        if (!a.has("expression"))
            fail(QStringLiteral("el grupo necesita el atributo expression"));
        group.expression = expression(a.text("expression"));
        group.startNewPage = a.flag("startNewPage", false);
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"header")
                group.header = readBand(BandKind::GroupHeader);
            else if (m_xml.name() == u"footer")
                group.footer = readBand(BandKind::GroupFooter);
            else
                unexpected();
        }
        checkXml();
        return group;
    }

    ReportObject readObject() {
        ReportObject o;
        o.line = int(m_xml.lineNumber());
        // m_font is set only from the report element, so each object starts from the report's
        // default font.
        o.font = m_font;
        const auto name = m_xml.name();
        if (name == u"text")
            readText(o);
        else if (name == u"line")
            readLine(o);
        else if (name == u"rect")
            readRect(o);
        else if (name == u"checkbox")
            readCheckBox(o);
        else if (name == u"image")
            readImage(o);
        else
            unexpected();
        return o;
    }

    void readBox(ReportObject& o, const Attributes& a) {
        o.name = a.text("name").toLower();
        o.visible = a.flag("visible", true);
        o.x = a.number("x", 0);
        o.y = a.number("y", 0);
        o.w = a.number("w", 0);
        o.h = a.number("h", 0);
        // Zero is allowed; only negative sizes are rejected.
        if (o.w < 0 || o.h < 0)
            fail(QStringLiteral("el ancho y el alto no pueden ser negativos"));
    }

    Stroke readStroke(const Attributes& a, const char* width, const char* style, const char* color) const {
        Stroke s;
        s.width = a.number(width, s.width);
        s.color = a.color(color, s.color);
        const QString st = a.text(style, QStringLiteral("solid")).toLower();
        if (st == u"solid")
            s.style = LineStyle::Solid;
        else if (st == u"dash")
            s.style = LineStyle::Dash;
        else if (st == u"dot")
            s.style = LineStyle::Dot;
        else
            fail(QStringLiteral("el estilo de línea «%1» no se conoce (solid, dash, dot)").arg(st));
        return s;
    }

    void readText(ReportObject& o) {
        o.kind = ObjectKind::Text;
        Attributes a = attributes({"name",       "visible",    "x",          "y",       "w",         "h",
                                   "font",       "size",       "bold",       "italic",  "underline", "color",
                                   "align",      "valign",     "wrap",       "stretch", "padding",   "frame",
                                   "frameWidth", "frameStyle", "frameColor", "fill"});
        readBox(o, a);
        if (a.has("font"))
            o.font.family = a.text("font");
        o.font.size = a.number("size", o.font.size);
        o.font.bold = a.flag("bold", false);
        o.font.italic = a.flag("italic", false);
        o.font.underline = a.flag("underline", false);
        o.color = a.color("color", o.color);
        o.fill = a.color("fill", QColor());
        const QString align = a.text("align", QStringLiteral("left")).toLower();
        if (align == u"left")
            o.halign = HAlign::Left;
        else if (align == u"center")
            o.halign = HAlign::Center;
        else if (align == u"right")
            o.halign = HAlign::Right;
        else
            fail(QStringLiteral("align debe ser left, center o right"));
        const QString valign = a.text("valign", QStringLiteral("top")).toLower();
        if (valign == u"top")
            o.valign = VAlign::Top;
        else if (valign == u"center")
            o.valign = VAlign::Center;
        else if (valign == u"bottom")
            o.valign = VAlign::Bottom;
        else
            fail(QStringLiteral("valign debe ser top, center o bottom"));
        o.wrap = a.flag("wrap", true);
        const QString stretch = a.text("stretch", QStringLiteral("none")).toLower();
        if (stretch == u"none" || stretch == u"false")
            o.stretch = Stretch::None;
        else if (stretch == u"text" || stretch == u"true")
            o.stretch = Stretch::ToText;
        else if (stretch == u"band")
            o.stretch = Stretch::ToBand;
        else
            fail(QStringLiteral("stretch debe ser none, text o band"));
        // One padding value sets both sides. Without it, the defaults of 0.5 horizontally and 0.3
        // vertically stay.
        if (a.has("padding")) {
            o.padX = a.number("padding", o.padX);
            o.padY = o.padX;
        }
        // The stroke is read even when no side is framed.
        o.frame.stroke = readStroke(a, "frameWidth", "frameStyle", "frameColor");
        const QString frame = a.text("frame", QStringLiteral("none")).toLower();
        // Sides are separated by blanks or commas, as in "left,bottom" or "top bottom". "none" is
        // skipped, so "none left" still frames the left side.
        for (const QString& side :
             frame.split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts)) {
            if (side == u"all")
                o.frame.left = o.frame.top = o.frame.right = o.frame.bottom = true;
            else if (side == u"left")
                o.frame.left = true;
            else if (side == u"top")
                o.frame.top = true;
            else if (side == u"right")
                o.frame.right = true;
            else if (side == u"bottom")
                o.frame.bottom = true;
            else if (side != u"none")
                fail(QStringLiteral("frame admite all, none, left, top, right y bottom"));
        }
        // readTextContent consumes through </text>, so no skipCurrentElement is needed here.
        o.text = expression(readTextContent());
    }

    // The text of a <text> element. Written on one line it is kept exactly (blanks included); a
    // text spread over several lines of the file is joined with single blanks, so that long
    // paragraphs can be wrapped in the file. <br/> is a hard line break.
    QString readTextContent() {
        // Each <br/> starts a new chunk; the chunks are joined with line breaks at the end.
        QStringList chunks{QString()};
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isCharacters()) {
                chunks.last() += m_xml.text();
            } else if (m_xml.isStartElement()) {
                if (m_xml.name() != u"br")
                    unexpected();
                m_xml.skipCurrentElement();
                chunks.append(QString());
            } else if (m_xml.isEndElement()) {
                // The end tag of <text> ends the text.
                break;
            }
        }
        checkXml();
        for (QString& chunk : chunks) {
            // A chunk without a line break is kept exactly, so "  Total: " keeps its blanks.
            if (!chunk.contains(u'\n'))
                continue;
            QStringList lines;
            for (const QString& line : chunk.split(u'\n')) {
                if (!line.trimmed().isEmpty())
                    lines.append(line.trimmed());
            }
            // For example, "\n   Pagado en\n   efectivo\n" becomes "Pagado en efectivo". Blank
            // lines are dropped.
            chunk = lines.join(u' ');
        }
        return chunks.join(u'\n');
    }

    void readLine(ReportObject& o) {
        o.kind = ObjectKind::Line;
        Attributes a = attributes({"name", "visible", "x1", "y1", "x2", "y2", "width", "style", "color"});
        o.name = a.text("name").toLower();
        o.visible = a.flag("visible", true);
        o.x = a.number("x1", 0);
        o.y = a.number("y1", 0);
        // The end point is stored as an offset: x1=10 and x2=60 give w=50. A missing x2 gives 0,
        // making a vertical line. Offsets may be negative, because readBox and its check are not
        // used here.
        o.w = a.number("x2", o.x) - o.x;
        o.h = a.number("y2", o.y) - o.y;
        o.stroke = readStroke(a, "width", "style", "color");
        m_xml.skipCurrentElement();
    }

    void readRect(ReportObject& o) {
        o.kind = ObjectKind::Rect;
        Attributes a = attributes({"name", "visible", "x", "y", "w", "h", "width", "style", "color", "fill"});
        readBox(o, a);
        o.stroke = readStroke(a, "width", "style", "color");
        o.fill = a.color("fill", QColor());
        m_xml.skipCurrentElement();
    }

    void readCheckBox(ReportObject& o) {
        o.kind = ObjectKind::CheckBox;
        Attributes a =
            attributes({"name", "visible", "x", "y", "w", "h", "size", "checked", "width", "color"});
        readBox(o, a);
        // The 4 mm default fills in whichever of w and h is absent.
        const double size = a.number("size", 4);
        if (!a.has("w"))
            o.w = size;
        if (!a.has("h"))
            o.h = size;
        // style is not in the allowed list, so readStroke always falls back to solid for check
        // boxes.
        o.stroke = readStroke(a, "width", "style", "color");
        // With no checked attribute, the expression is the text "false".
        o.checked = expression(a.text("checked", QStringLiteral("false")));
        m_xml.skipCurrentElement();
    }

    void readImage(ReportObject& o) {
        o.kind = ObjectKind::Image;
        Attributes a =
            attributes({"name", "visible", "x", "y", "w", "h", "file", "resource", "field", "keepAspect"});
        readBox(o, a);
        o.keepAspect = a.flag("keepAspect", true);
        // Exactly one source is required; none, or two of them, is an error.
        const int sources = int(a.has("file")) + int(a.has("resource")) + int(a.has("field"));
        if (sources != 1)
            fail(QStringLiteral("una imagen necesita uno de los atributos file, resource o field"));
        if (a.has("file"))
            o.imageFile = QFileInfo(m_path).dir().filePath(a.text("file"));
        o.imageResource = a.text("resource");
        if (a.has("field")) {
            const QString field = a.text("field").trimmed().toLower();
            const qsizetype dot = field.indexOf(u'.');
            // Both parts are needed: "fotos.imagen" gives dataset fotos and column imagen, while
            // "imagen", ".imagen" and "fotos." are rejected.
            if (dot <= 0 || dot == field.size() - 1)
                fail(QStringLiteral("field de una imagen se escribe conjunto.campo"));
            o.imageDataset = field.left(dot);
            o.imageColumn = field.mid(dot + 1);
        }
        m_xml.skipCurrentElement();
    }

    QXmlStreamReader m_xml;
    QString m_path;
    FontStyle m_font;
    // The body width of A4 with 10 mm margins. Each page overwrites it before reading its bands.
    double m_pageWidth = 190;
    bool m_repeatHeader = false;
    std::vector<QString> m_masters; // datasets of the enclosing data bands
};

} // namespace

std::shared_ptr<const ReportTemplate> parseTemplate(const QByteArray& xml, const QString& path) {
    TemplateReader reader(xml, path);
    return reader.read();
}

std::shared_ptr<const ReportTemplate> loadTemplate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("No se puede abrir la plantilla %1: %2")
                              .arg(QDir::toNativeSeparators(path), tz::sys::fileFailure(file)));
    // The path is passed along for error messages and for resolving image files relative to the
    // template.
    return parseTemplate(file.readAll(), path);
}

} // namespace tz::report
