/*
 * Judges a year-6 field's text: empty is unfinished, a global field takes only a complete grade,
 * and a partial field must pass the typed-partial check.
 */
#include "resultfields.h"

#include "individualevaluation.h"

namespace tz::individualeval {

ResultValidator::ResultValidator(Kind kind, QObject* parent) : QValidator(parent), m_kind(kind) {}

QValidator::State ResultValidator::validate(QString& input, int&) const {
    if (input.isEmpty())
        return Intermediate;
    if (m_kind == Kind::Global)
        return isGlobalGrade(input) ? Acceptable : Invalid;
    if (!typedPartial(input))
        return Invalid;
    // Text that passes the check but is not yet a whole result stays Intermediate, so typing may
    // go on.
    return isPartialResult(input) ? Acceptable : Intermediate;
}

} // namespace tz::individualeval
