#pragma once

#include <QString>
#include <vector>

namespace tz::report {

// A piece of template text with `[...]` references, parsed once when the template is read:
// "Alumno: [alumnos.nombre]" is a literal and a field; "[anno]" a variable; "[Page]",
// "[TotalPages]", "[Line]" and "[Date]" are the engine's own values. "[[" is a literal "[".
class TextExpression {
public:
    struct Segment {
        enum class Kind { Literal, Field, Variable, Page, TotalPages, Line, Date };
        Kind kind = Kind::Literal;
        QString text;    // the literal, or the reference as written (for messages)
        QString dataset; // Field: dataset name, lower case
        QString column;  // Field: column name, lower case; Variable: name, lower case
    };

    TextExpression() = default;
    // Throws std::invalid_argument with a Spanish reason when a bracket is not closed or empty.
    static TextExpression parse(const QString& source);

    const std::vector<Segment>& segments() const { return m_segments; }
    const QString& source() const { return m_source; }
    bool isEmpty() const { return m_segments.empty(); }
    // Only literal text: the same on every page and every row.
    bool isStatic() const { return m_static; }
    // Holds [Page] or [TotalPages]: resolved once the whole report is laid out.
    bool usesPageNumbers() const { return m_pageNumbers; }
    // The whole text is one reference (a field or variable), so its value keeps its type.
    bool isSingleReference() const;

private:
    QString m_source;
    std::vector<Segment> m_segments;
    bool m_static = true;
    bool m_pageNumbers = false;
};

} // namespace tz::report
