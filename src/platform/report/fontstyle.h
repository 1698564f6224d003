#pragma once

#include <QHashFunctions>
#include <QString>

namespace tz::report {

// A font as templates and laid-out pages name it; sizes in points. Templates are set in the
// fonts that school computers have (Arial); the program draws them with their metric-compatible
// free equivalents, so that every line breaks where it would in Arial, and the word-processing
// and spreadsheet exports name the school's font.
struct FontStyle {
    QString family = QStringLiteral("Arial");
    double size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontStyle&) const = default;
};

// The family that draws `family` here: Arial, Times New Roman and Courier New become Liberation
// Sans, Serif and Mono (same widths); any other family is drawn as named.
QString drawingFamily(const QString& family);
// The family that an exported document names: the Liberation families become the Windows fonts
// they stand for.
QString documentFamily(const QString& family);

inline size_t qHash(const FontStyle& f, size_t seed = 0) {
    return qHashMulti(seed, f.family, qRound(f.size * 100), f.bold, f.italic, f.underline);
}

} // namespace tz::report
