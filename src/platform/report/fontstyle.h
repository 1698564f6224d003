#pragma once

#include <QHashFunctions>
#include <QString>

namespace tz::report {

// A font as templates and laid-out pages name it; sizes in points.
struct FontStyle {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontStyle&) const = default;
};

inline size_t qHash(const FontStyle& f, size_t seed = 0) {
    return qHashMulti(seed, f.family, qRound(f.size * 100), f.bold, f.italic, f.underline);
}

} // namespace tz::report
