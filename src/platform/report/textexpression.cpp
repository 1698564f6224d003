/*
 * Turns template text into the segment list of a TextExpression. parse walks the characters and
 * gathers literal text until an opening bracket. It hands each bracketed name to reference, which
 * decides what kind of reference it is. While parsing it also records whether any reference was
 * seen and whether a page number appears, so later stages can treat plain text and page numbers
 * apart.
 */
#include "textexpression.h"

#include <stdexcept>

namespace tz::report {

namespace {

using Segment = TextExpression::Segment;

// Names are matched in lower case, so "[PAGE]" and "[page]" both become Page, while text keeps the
// name as written. A dot splits dataset from column only when it is neither the first nor the last
// character: "[alumnos.nombre]" is a Field, but ".x" and "x." stay Variables named by the whole
// text.
Segment reference(const QString& inside) {
    const QString name = inside.trimmed();
    Segment s;
    s.text = name;
    const QString lower = name.toLower();
    if (lower == u"page")
        s.kind = Segment::Kind::Page;
    else if (lower == u"totalpages")
        s.kind = Segment::Kind::TotalPages;
    else if (lower == u"line")
        s.kind = Segment::Kind::Line;
    else if (lower == u"date")
        s.kind = Segment::Kind::Date;
    else if (const qsizetype dot = lower.indexOf(u'.'); dot > 0 && dot < lower.size() - 1) {
        s.kind = Segment::Kind::Field;
        s.dataset = lower.left(dot).trimmed();
        s.column = lower.mid(dot + 1).trimmed();
    } else {
        s.kind = Segment::Kind::Variable;
        s.column = lower;
    }
    return s;
}

} // namespace

TextExpression TextExpression::parse(const QString& source) {
    TextExpression e;
    e.m_source = source;
    QString literal;
    // A literal segment is pushed only when a reference follows or the source ends, so
    // neighbouring literal characters form one segment.
    auto flush = [&] {
        if (!literal.isEmpty()) {
            e.m_segments.push_back({Segment::Kind::Literal, literal, {}, {}});
            literal.clear();
        }
    };
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c != u'[') {
            literal += c;
            continue;
        }
        // "[[" adds a single "[" and skips the second bracket; a "]" outside a reference is
        // ordinary text, so "a]" stays literal.
        if (i + 1 < source.size() && source.at(i + 1) == u'[') {
            literal += c;
            ++i;
            continue;
        }
        // A reference ends at the first "]" after its opening bracket, so a name cannot contain
        // "]".
        const qsizetype close = source.indexOf(u']', i + 1);
        if (close < 0)
            throw std::invalid_argument("falta el corchete de cierre");
        const QString inside = source.mid(i + 1, close - i - 1);
        if (inside.trimmed().isEmpty())
            throw std::invalid_argument("hay un nombre vacío entre corchetes");
        flush();
        e.m_segments.push_back(reference(inside));
        const Segment::Kind kind = e.m_segments.back().kind;
        e.m_static = false;
        if (kind == Segment::Kind::Page || kind == Segment::Kind::TotalPages)
            e.m_pageNumbers = true;
        i = close;
    }
    flush();
    return e;
}

bool TextExpression::isSingleReference() const {
    return m_segments.size() == 1 &&
           (m_segments[0].kind == Segment::Kind::Field || m_segments[0].kind == Segment::Kind::Variable);
}

} // namespace tz::report
