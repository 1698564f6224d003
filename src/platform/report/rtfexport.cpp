/*
 * Turns a laid-out ReportDocument into RTF bytes. RtfWriter collects the font families in its
 * constructor. write() then renders each page: its text, check and image items become frames
 * placed on the page, and its lines and rectangles become drawing shapes inside one small
 * paragraph per page. The header with the font and colour tables is assembled only after the body.
 * This order matters because colorIndex keeps adding colours to m_colors while the body is
 * written. A new section starts whenever the next page's size differs from the current one.
 */
#include "rtfexport.h"

#include "platform/report/reportdocument.h"
#include "platform/sys/files.h"

#include <QBuffer>

namespace tz::report {

namespace {

// 1440 twips per inch over 25.4 mm per inch, about 56.69 twips per millimetre; 10 mm → 567 twips.
constexpr double kTwipsPerMm = 1440 / 25.4;
// Shape line widths are in EMU; 914400 EMU per inch over 1440 twips per inch gives 635.
constexpr int kEmuPerTwip = 635;

int twips(double mm) {
    return qRound(mm * kTwipsPerMm);
}

// RTF text: braces and backslashes escaped, everything outside ASCII as \uN with a '?' fallback.
QByteArray escape(const QString& text) {
    QByteArray out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            // Other control characters, such as a carriage return, are dropped.
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
    return out;
}

class RtfWriter {
public:
    explicit RtfWriter(const ReportDocument& document) : m_document(document) {
        // Entry 0 is the family of a default FontStyle, which matches \deff0 and the \f0 that
        // check boxes use. Families are compared after documentFamily, so styles that map to the
        // same family share one entry.
        m_families.append(documentFamily(FontStyle{}.family));
        for (const FontStyle& font : document.fonts()) {
            if (!m_families.contains(documentFamily(font.family)))
                m_families.append(documentFamily(font.family));
        }
        // The colour table written later starts with an empty entry, so this black becomes \cf1.
        // colorIndex adds 1 for that reason.
        m_colors.append(QColor(Qt::black));
    }

    QByteArray write() {
        QByteArray body;
        const auto& pages = m_document.pages();
        // Starts true so that the first page gets no \pagebb; the first page's section settings go
        // in the document header.
        bool sectionStarted = true;
        for (size_t i = 0; i < pages.size(); ++i) {
            const LaidOutPage& page = pages[i];
            for (const PageItem& item : page.items) {
                if (const auto* text = std::get_if<TextItem>(&item))
                    body += textFrame(*text);
                else if (const auto* check = std::get_if<CheckItem>(&item))
                    body += checkFrame(*check);
                else if (const auto* image = std::get_if<ImageItem>(&item))
                    body += imageFrame(*image);
            }
            // The page's ordinary paragraph, which carries the lines and boxes.
            body += "\\pard\\plain";
            // A page break is needed only when no \sect has already started a new page.
            if (!sectionStarted)
                body += "\\pagebb";
            // A one-point font (\fs2 is in half-points) keeps this carrier paragraph from taking
            // any visible room.
            body += "\\fs2 ";
            for (const PageItem& item : page.items) {
                if (const auto* line = std::get_if<LineItem>(&item))
                    body += lineShape(line->from, line->to, line->stroke);
                else if (const auto* rect = std::get_if<RectItem>(&item))
                    body += rectShapes(*rect);
            }
            body += "\\par\n";
            const bool last = i + 1 == pages.size();
            // For example, an A4 portrait page followed by an A4 landscape page gets \sect with
            // new section settings. A page of the same size instead gets \pagebb in its own
            // paragraph.
            sectionStarted =
                !last && (pages[i + 1].width != page.width || pages[i + 1].height != page.height);
            if (sectionStarted)
                body += "\\sect" + section(pages[i + 1]) + '\n';
        }

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (qsizetype i = 0; i < m_families.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset0 " + escape(m_families[i]) + ";}";
        out += "}\n{\\colortbl;";
        for (const QColor& c : m_colors)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                   "\\blue" + QByteArray::number(c.blue()) + ';';
        out += "}\n{\\info{\\title " + escape(m_document.title) + "}{\\author Tizanova}}\n";
        // The paper size and first section come from the first page. All margins are zero because
        // every frame and shape is placed from the page corner.
        const LaidOutPage& first = pages.front();
        out += "\\paperw" + QByteArray::number(twips(first.width)) + "\\paperh" +
               QByteArray::number(twips(first.height)) + "\\margl0\\margr0\\margt0\\margb0" +
               (first.width > first.height ? "\\landscape" : "") + section(first) + '\n';
        out += body;
        out += "}\n";
        return out;
    }

private:
    // These are the section-level paper settings, with zero margins and zero header/footer
    // distances. \lndscpsxn is added when the page is wider than tall.
    static QByteArray section(const LaidOutPage& page) {
        return "\\sectd\\sbkpage\\pgwsxn" + QByteArray::number(twips(page.width)) + "\\pghsxn" +
               QByteArray::number(twips(page.height)) +
               "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\\headery0\\footery0" +
               (page.width > page.height ? "\\lndscpsxn" : "");
    }

    int colorIndex(const QColor& color) {
        // Colours are compared and stored by rgb(), so alpha is dropped and two colours differing
        // only in alpha share one entry.
        qsizetype i = m_colors.indexOf(QColor(color.rgb()));
        if (i < 0) {
            m_colors.append(QColor(color.rgb()));
            i = m_colors.size() - 1;
        }
        return int(i) + 1;
    }

    static QByteArray framed(const QRectF& box) {
        // \phpg and \pvpg measure the frame from the page edges. Width and height are at least one
        // twip, so a zero-sized box still gives a usable frame. The \dxfrtext and \dfrmtxt values
        // set no gap around the text.
        return "\\pard\\plain\\phpg\\pvpg\\posx" + QByteArray::number(twips(box.x())) + "\\posy" +
               QByteArray::number(twips(box.y())) + "\\absw" +
               QByteArray::number(std::max(1, twips(box.width()))) + "\\absh" +
               QByteArray::number(std::max(1, twips(box.height()))) + "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0";
    }

    QByteArray textFrame(const TextItem& text) {
        // A blank text gets no frame at all.
        if (text.text.trimmed().isEmpty())
            return {};
        const FontStyle& font = m_document.font(text.font);
        QRectF box = text.box;
        // The top moves down to the first baseline minus an ascent of 0.93 of the font size. For
        // 10 pt that is 10 × 0.93 × 25.4 / 72 ≈ 3.28 mm above the baseline. std::max never lets
        // the top rise above the box.
        if (!text.lines.isEmpty())
            box.setTop(std::max(box.top(), text.lines.front().baseline - font.size * 0.93 * 25.4 / 72));
        QByteArray out = framed(box);
        out += text.align == HAlign::Center ? "\\qc" : text.align == HAlign::Right ? "\\qr" : "\\ql";
        // \fs counts half-points, so 9.5 pt → 19.
        out += "\\f" + QByteArray::number(m_families.indexOf(documentFamily(font.family))) + "\\fs" +
               QByteArray::number(qRound(font.size * 2)) + "\\cf" +
               QByteArray::number(colorIndex(text.color));
        if (font.bold)
            out += "\\b";
        if (font.italic)
            out += "\\i";
        if (font.underline)
            out += "\\ul";
        out += ' ' + escape(text.text) + "\\par\n";
        return out;
    }

    QByteArray checkFrame(const CheckItem& check) {
        // The glyph size follows the box height: 4 mm → 4 × 72 / 25.4 ≈ 11.34 pt → \fs23. Check
        // boxes always use font 0.
        return framed(check.box) + "\\ql\\f0\\fs" +
               QByteArray::number(qRound(check.box.height() * 72 / 25.4 * 2)) + "\\cf" +
               QByteArray::number(colorIndex(check.stroke.color)) + ' ' +
               escape(check.checked ? QStringLiteral("☒") : QStringLiteral("☐")) + "\\par\n";
    }

    QByteArray imageFrame(const ImageItem& item) {
        const QImage& image = m_document.image(item.image);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The image is re-encoded as PNG and written as hex. \picw and \pich give its pixel size,
        // and the goal sizes in twips scale it into the box.
        image.save(&buffer, "PNG");
        return framed(item.box) + " {\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
               QByteArray::number(image.height()) + "\\picwgoal" +
               QByteArray::number(twips(item.box.width())) + "\\pichgoal" +
               QByteArray::number(twips(item.box.height())) + '\n' + png.toHex() + "}\\par\n";
    }

    static QByteArray property(const char* name, qint64 value) {
        // One shape property in RTF's {\sp{\sn name}{\sv value}} form.
        return QByteArray("{\\sp{\\sn ") + name + "}{\\sv " + QByteArray::number(value) + "}}";
    }

    // Shape colours are integers with red in the low byte: pure red is 255, pure blue 16711680.
    static qint64 bgr(const QColor& c) { return c.red() + c.green() * 256 + c.blue() * 65536; }

    QByteArray shape(const QRectF& box, int type, const QByteArray& properties) {
        // Positions are measured from the page. \shpwr3 turns off wrapping and \shpfblwtxt1 puts
        // the shape behind the text. m_shapes gives each shape its own rising z-order, starting at
        // 1.
        return "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(twips(box.left())) + "\\shptop" +
               QByteArray::number(twips(box.top())) + "\\shpright" + QByteArray::number(twips(box.right())) +
               "\\shpbottom" + QByteArray::number(twips(box.bottom())) +
               "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shp"
               "z" +
               QByteArray::number(m_shapes++) + property("shapeType", type) + properties + "}}";
    }

    static QByteArray strokeProperties(const Stroke& s) {
        // Width goes from millimetres to rounded twips, then to EMU: 0.2 mm → round(11.34) = 11
        // twips → 6985 EMU.
        QByteArray p = property("lineColor", bgr(s.color)) +
                       property("lineWidth", qRound(s.width * kTwipsPerMm) * kEmuPerTwip);
        if (s.style == LineStyle::Dash)
            p += property("lineDashing", 1);
        else if (s.style == LineStyle::Dot)
            p += property("lineDashing", 2);
        return p;
    }

    QByteArray lineShape(const QPointF& from, const QPointF& to, const Stroke& s) {
        const QRectF box = QRectF(from, to).normalized();
        // Shape type 20 is a line, drawn from corner to corner of its normalized box. When one
        // coordinate rises while the other falls, fFlipH mirrors it. For (0,10) → (10,0) the
        // product is −100, so the line is flipped.
        const bool flip = (to.x() - from.x()) * (to.y() - from.y()) < 0;
        return shape(box, 20, property("fFlipH", flip ? 1 : 0) + strokeProperties(s));
    }

    QByteArray rectShapes(const RectItem& rect) {
        const Frame& f = rect.frame;
        // A frame with all four sides becomes the outline of one rectangle shape (type 1).
        // Otherwise, each side that is present becomes its own line shape.
        const bool closed = f.left && f.top && f.right && f.bottom;
        QByteArray out;
        // The rectangle shape is written only when there is a fill or a closed outline. For a fill
        // with a partial frame, it is filled with fLine 0, and the sides follow as lines.
        if (rect.fill.isValid() || closed) {
            QByteArray p =
                property("fFilled", rect.fill.isValid() ? 1 : 0) + property("fLine", closed ? 1 : 0);
            if (rect.fill.isValid())
                p += property("fillColor", bgr(rect.fill));
            if (closed)
                p += strokeProperties(f.stroke);
            out += shape(rect.box, 1, p);
        }
        if (closed)
            return out;
        const QRectF& r = rect.box;
        if (f.left)
            out += lineShape(r.topLeft(), r.bottomLeft(), f.stroke);
        if (f.top)
            out += lineShape(r.topLeft(), r.topRight(), f.stroke);
        if (f.right)
            out += lineShape(r.topRight(), r.bottomRight(), f.stroke);
        if (f.bottom)
            out += lineShape(r.bottomLeft(), r.bottomRight(), f.stroke);
        return out;
    }

    const ReportDocument& m_document;
    QStringList m_families;
    QList<QColor> m_colors;
    int m_shapes = 1;
};

} // namespace

QByteArray rtfBytes(const ReportDocument& document) {
    return RtfWriter(document).write();
}

void writeRtf(const ReportDocument& document, const QString& path) {
    sys::writeFileAtomically(path, rtfBytes(document));
}

} // namespace tz::report
