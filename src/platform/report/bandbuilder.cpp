/*
 * Builds one printing of a report band. build() walks the band's objects, applies the event's
 * per-object changes and visibility, and measures text objects: it evaluates their expressions
 * through the ValueSource and wraps them with the TextMeasurer. It then pushes objects down
 * beneath grown texts, stretches band-height objects, and hands each object to emit(), which turns
 * it into page items. Page and total-page references become marker characters, and the indexes of
 * their items are recorded in deferred so they can be finished later. Pictures are cached for the
 * builder's lifetime: files and resources by path in m_pictures, dataset blobs by data address and
 * size in m_blobs.
 */
#include "bandbuilder.h"

#include "platform/report/reporterror.h"
#include "platform/report/reportevent.h"
#include "platform/report/reporttemplate.h"
#include "platform/report/textmeasurer.h"
#include "platform/report/valueformat.h"

#include <algorithm>
#include <QDate>
#include <QDir>

namespace tz::report {

// Working state of one visible object, carried from build() through measure() to emit(): its box
// after event changes, how much a stretching text grew, how far it was shifted, and its evaluated
// text and measured lines.
struct BandBuilder::Placed {
    const ReportObject* object = nullptr;
    const ObjectChange* change = nullptr;
    double x = 0, y = 0, w = 0, h = 0;
    double growth = 0; // how much a stretching text grew
    double shift = 0;  // how far the object moved down under growing texts
    QString text;
    QVariant single; // the value when the text is one reference
    std::vector<TextMeasurer::Line> lines;
    QColor color;
};

namespace {

// Places measured lines inside the text box as the object aligns them.
void positionLines(TextItem& item, const std::vector<TextMeasurer::Line>& lines,
                   const TextMeasurer::Metrics& m, const ReportObject& o) {
    const QRectF& box = item.box;
    const double innerLeft = box.left() + o.padX;
    const double innerWidth = box.width() - 2 * o.padX;
    const double total = double(lines.size()) * m.lineHeight;
    // Example: box top 10, height 20, two lines of height 5 give total 10; Center starts at 10 +
    // (20 - 10) / 2 = 15 and ignores padY, while Bottom starts at 30 - padY - 10.
    double top = box.top() + o.padY;
    if (o.valign == VAlign::Center)
        top = box.top() + (box.height() - total) / 2;
    else if (o.valign == VAlign::Bottom)
        top = box.bottom() - o.padY - total;
    item.lines.clear();
    item.lines.reserve(qsizetype(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextMeasurer::Line& line = lines[i];
        double x = innerLeft;
        // A line wider than the inner width gets a negative offset under Center or Right and so
        // starts left of the padding.
        if (o.halign == HAlign::Center)
            x += (innerWidth - line.width) / 2;
        else if (o.halign == HAlign::Right)
            x += innerWidth - line.width;
        // Each line's y is its baseline: the top of its slot plus the font's ascent.
        item.lines.append({line.text, x, top + double(i) * m.lineHeight + m.ascent, line.width});
    }
}

// Normalises both spans so a negative width extends leftward; spans that only touch at an edge do
// not count as overlapping.
bool overlapsHorizontally(double ax, double aw, double bx, double bw) {
    const double a0 = std::min(ax, ax + aw), a1 = std::max(ax, ax + aw);
    const double b0 = std::min(bx, bx + bw), b1 = std::max(bx, bx + bw);
    return a0 < b1 && b0 < a1;
}

} // namespace

BandBuilder::BandBuilder(const ReportTemplate& report, TextMeasurer& measurer, ReportDocument& document,
                         ValueSource& values)
    : m_report(report), m_measurer(measurer), m_document(document), m_values(values) {}

// A text that is a single literal comes back as is; otherwise segments are concatenated.
// singleValue receives the raw QVariant only when the expression is exactly one field or variable
// reference, so callers can keep its type rather than its display text. Page numbers are not known
// yet and are written as marker characters.
QString BandBuilder::evaluate(const TextExpression& expression, QVariant* singleValue) const {
    using Kind = TextExpression::Segment::Kind;
    const auto& segments = expression.segments();
    if (segments.size() == 1 && segments[0].kind == Kind::Literal)
        return segments[0].text;
    QString out;
    for (const TextExpression::Segment& s : segments) {
        switch (s.kind) {
        case Kind::Literal:
            out += s.text;
            break;
        case Kind::Field:
        case Kind::Variable: {
            const QVariant v =
                s.kind == Kind::Field ? m_values.field(s.dataset, s.column) : m_values.variable(s.column);
            if (singleValue && segments.size() == 1)
                *singleValue = v;
            out += displayText(v);
            break;
        }
        case Kind::Page:
            out += QChar(kPageMark);
            break;
        case Kind::TotalPages:
            out += QChar(kTotalPagesMark);
            break;
        case Kind::Line:
            out += QString::number(m_values.line());
            break;
        case Kind::Date:
            // The date is today's at build time, formatted dd/MM/yyyy whatever the locale.
            out += QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
            break;
        }
    }
    return out;
}

// An event's replacement text wins over the expression, and p.single then stays null. Under
// Stretch::ToText the box only grows: three lines of height 4.5 with padY 1 need 15.5, so a box 10
// high becomes 15.5 with growth 5.5, which build() uses to move the objects below. A box taller
// than its content keeps its height.
void BandBuilder::measure(Placed& p) {
    const ReportObject& o = *p.object;
    if (p.change && p.change->text)
        p.text = *p.change->text;
    else
        p.text = evaluate(o.text, &p.single);
    p.color = p.change && p.change->color ? *p.change->color : o.color;
    p.lines = m_measurer.lines(o.font, p.text, p.w - 2 * o.padX, o.wrap);
    if (o.stretch == Stretch::ToText) {
        const double content = double(p.lines.size()) * m_measurer.metrics(o.font).lineHeight + 2 * o.padY;
        if (content > p.h) {
            p.growth = content - p.h;
            p.h = content;
        }
    }
}

BandInstance BandBuilder::build(const Band& band, const ReportEvent* event) {
    BandInstance out;
    // When an event fixes the height, growing texts no longer enlarge the band, and a height of
    // zero or less drops the band with no items.
    const std::optional<double> fixedHeight = event ? event->bandHeight() : std::nullopt;
    double height = fixedHeight.value_or(band.height);
    if (fixedHeight && height <= 0)
        return out; // collapsed to nothing

    std::vector<Placed> placed;
    placed.reserve(band.objects.size());
    bool grew = false;
    for (const ReportObject& o : band.objects) {
        const ObjectChange* change = nullptr;
        if (event && !o.name.isEmpty()) {
            const auto it = event->objectChanges().constFind(o.name);
            if (it != event->objectChanges().constEnd())
                change = &it.value();
        }
        // An event's visibility, when set, overrides the object's own; hidden objects take no part
        // in growth or shifting.
        if (!(change && change->visible ? *change->visible : o.visible))
            continue;
        Placed p;
        p.object = &o;
        p.change = change;
        // An event can change only x and width; y and height always come from the template.
        p.x = change && change->x ? *change->x : o.x;
        p.y = o.y;
        p.w = change && change->width ? *change->width : o.w;
        p.h = o.h;
        if (o.kind == ObjectKind::Text)
            measure(p);
        grew = grew || p.growth > 0;
        placed.push_back(std::move(p));
    }

    if (grew) {
        // Objects below a grown text move down with it, top to bottom.
        std::vector<size_t> order(placed.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // With the objects visited by y, a grown text above p already has its final shift when p
        // is reached, so shifts chain: a text pushed down by another pushes what lies under it
        // further.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return placed[a].y < placed[b].y; });
        for (size_t i : order) {
            Placed& p = placed[i];
            for (size_t j : order) {
                const Placed& q = placed[j];
                if (j == i || q.growth <= 0)
                    continue;
                // Uses q's bottom before it grew, so only objects at or below the original box
                // move; 0.01 lets an object that starts exactly there count. Example: q at y 10
                // with height 5 grew by 3, so its original bottom is 15; an overlapping p at y 15
                // gets shift q.shift + 3.
                const double originalBottom = q.y + q.h - q.growth;
                if (originalBottom <= p.y + 0.01 && overlapsHorizontally(q.x, q.w, p.x, p.w))
                    p.shift = std::max(p.shift, q.shift + q.growth);
            }
        }
        // The band grows to the lowest bottom among grown or shifted objects only; untouched
        // objects do not raise it, and a negative height counts as zero.
        if (!fixedHeight) {
            for (const Placed& p : placed) {
                if (p.growth > 0 || p.shift > 0)
                    height = std::max(height, p.y + p.shift + std::max(p.h, 0.0));
            }
        }
    }
    // Runs after the band height is final so band-stretching objects reach the grown bottom from
    // their shifted top, collapsing to zero when the band ends above them.
    for (Placed& p : placed) {
        if (p.object->stretch == Stretch::ToBand)
            p.h = std::max(0.0, height - (p.y + p.shift));
    }
    out.height = height;
    out.items.reserve(placed.size() + 4);
    for (const Placed& p : placed)
        emit(p, out);
    return out;
}

// Items use the band's coordinates with each object's shift applied. An event's colour recolours
// the stroke of non-text objects; a text already took it in measure().
void BandBuilder::emit(const Placed& p, BandInstance& out) {
    const ReportObject& o = *p.object;
    const QRectF box(p.x, p.y + p.shift, p.w, p.h);
    Stroke stroke = o.stroke;
    if (p.change && p.change->color && o.kind != ObjectKind::Text)
        stroke.color = *p.change->color;
    switch (o.kind) {
    case ObjectKind::Text: {
        // The background rectangle goes in first so the text paints over it.
        if (o.fill.isValid() || o.frame.any())
            out.items.emplace_back(RectItem{box, o.fill, o.frame});
        TextItem item;
        item.box = box;
        item.font = m_document.fontIndex(o.font);
        item.color = p.color;
        item.align = o.halign;
        item.text = p.text;
        item.number = numberIn(p.single, p.text);
        positionLines(item, p.lines, m_measurer.metrics(o.font), o);
        // The deferred entry records the index the text item is about to get, so it must come
        // before the emplace_back. A text whose content an event replaced was never evaluated and
        // is not deferred.
        if (o.text.usesPageNumbers() && !(p.change && p.change->text))
            out.deferred.emplace_back(out.items.size(), &o);
        out.items.emplace_back(std::move(item));
        break;
    }
    case ObjectKind::Line:
        // The line runs from the box's top-left to the opposite corner, so height 0 draws a
        // horizontal line and width 0 a vertical one.
        out.items.emplace_back(
            LineItem{QPointF(p.x, p.y + p.shift), QPointF(p.x + p.w, p.y + p.shift + p.h), stroke});
        break;
    case ObjectKind::Rect: {
        Frame frame;
        // All four frame sides are drawn only when the stroke has a positive width.
        frame.left = frame.top = frame.right = frame.bottom = stroke.width > 0;
        frame.stroke = stroke;
        out.items.emplace_back(RectItem{box, o.fill, frame});
        break;
    }
    case ObjectKind::CheckBox: {
        QVariant single;
        const QString value = evaluate(o.checked, &single);
        // A single bool reference decides directly; any other value goes through isTicked on its
        // display text.
        const bool ticked = single.typeId() == QMetaType::Bool ? single.toBool() : isTicked(value);
        out.items.emplace_back(CheckItem{box, ticked, stroke});
        break;
    }
    case ObjectKind::Image: {
        const int index = imageFor(o);
        if (index < 0)
            break;
        QRectF target = box;
        const QImage& image = m_document.image(index);
        // Fits the image inside the box at the smaller scale and centres it: a 200x100 image in a
        // 50x50 box scales by 0.25 to 50x25, which is placed 12.5 below the box's top.
        if (o.keepAspect && image.width() > 0 && image.height() > 0) {
            const double scale = std::min(box.width() / image.width(), box.height() / image.height());
            const QSizeF size(image.width() * scale, image.height() * scale);
            target = QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        }
        out.items.emplace_back(ImageItem{target, index});
        break;
    }
    }
}

// Rewraps from the item's current text and box, using the font stored by index in the document.
void BandBuilder::layoutText(TextItem& item, const ReportObject& object) {
    const FontStyle& font = m_document.font(item.font);
    positionLines(item, m_measurer.lines(font, item.text, item.box.width() - 2 * object.padX, object.wrap),
                  m_measurer.metrics(font), object);
}

// Each key is read once per builder, and the returned reference lives in m_pictures. An unreadable
// file or resource throws ReportError naming the template and line, which stops the report, unlike
// an unreadable dataset picture.
const QImage& BandBuilder::loadPicture(const QString& key, const QString& path, const ReportObject& object) {
    auto it = m_pictures.find(key);
    if (it == m_pictures.end()) {
        QImage image(path);
        if (image.isNull())
            throw ReportError(QStringLiteral("La plantilla %1, línea %2: no se puede leer la imagen %3.")
                                  .arg(QDir::toNativeSeparators(m_report.filePath))
                                  .arg(object.line)
                                  .arg(QDir::toNativeSeparators(path)));
        it = m_pictures.insert(key, image);
    }
    return it.value();
}

int BandBuilder::imageFor(const ReportObject& o) {
    if (!o.imageFile.isEmpty())
        return m_document.addImage(loadPicture(QStringLiteral("file:") + o.imageFile, o.imageFile, o));
    if (!o.imageResource.isEmpty()) {
        // Adds the leading ':' of a Qt resource path when it is missing.
        const QString path = o.imageResource.startsWith(u':') ? o.imageResource : u':' + o.imageResource;
        return m_document.addImage(loadPicture(QStringLiteral("resource:") + path, path, o));
    }
    const QByteArray data = m_values.field(o.imageDataset, o.imageColumn).toByteArray();
    if (data.isEmpty())
        return -1; // no picture: the frame prints empty
    // Keys on the data's address and size, not its content: bytes held in the same storage are
    // decoded once, while equal bytes held elsewhere are decoded and added again.
    const std::pair<const void*, qsizetype> key{data.constData(), data.size()};
    auto it = m_blobs.constFind(key);
    if (it == m_blobs.constEnd()) {
        const QImage image = QImage::fromData(data);
        // A blob that fails to decode is cached as -1, so it is not decoded again, yet the problem
        // below is still checked at each printing.
        it = m_blobs.insert(key, image.isNull() ? -1 : m_document.addImage(image));
    }
    if (it.value() < 0) {
        // A photo the school's data holds damaged must not cost the whole report: the frame
        // prints empty and the user is told which row it was.
        const QString problem =
            QStringLiteral("La imagen del campo «%1.%2» de la %3 no se puede leer: se imprime sin ella.")
                .arg(o.imageDataset, o.imageColumn, m_values.rowDescription(o.imageDataset));
        // Each distinct message is listed once; because the message names the row, each damaged
        // row gets its own entry.
        if (!m_document.problems.contains(problem))
            m_document.problems.append(problem);
    }
    return it.value();
}

} // namespace tz::report
