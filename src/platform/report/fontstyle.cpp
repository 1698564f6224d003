/*
 * Converts font family names in both directions through one table of pairs. drawingFamily turns a
 * Windows name into its Liberation name, and documentFamily does the reverse. Matching ignores
 * case, returns the table's spelling, and passes unmatched names through unchanged.
 */
#include "fontstyle.h"

namespace tz::report {

namespace {

struct Equivalent {
    const char16_t* windows;
    const char16_t* free;
};

// Arial and Helvetica both map to Liberation Sans, so documentFamily turns Liberation Sans into
// Arial, the first match, and never into Helvetica.
constexpr Equivalent kEquivalents[] = {{u"Arial", u"Liberation Sans"},
                                       {u"Helvetica", u"Liberation Sans"},
                                       {u"Times New Roman", u"Liberation Serif"},
                                       {u"Courier New", u"Liberation Mono"}};

} // namespace

QString drawingFamily(const QString& family) {
    for (const Equivalent& e : kEquivalents) {
        if (family.compare(QStringView(e.windows), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(e.free);
    }
    return family;
}

QString documentFamily(const QString& family) {
    for (const Equivalent& e : kEquivalents) {
        if (family.compare(QStringView(e.free), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(e.windows);
    }
    return family;
}

} // namespace tz::report
