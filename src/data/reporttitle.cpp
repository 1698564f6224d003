/*
 * Builds the evaluation and report titles shown to teachers; reportTitle uses evaluationName for
 * its last part.
 */
#include "reporttitle.h"

#include <QStringList>

namespace tz::data {

// " 3 " gives "3ª evaluación" and "f" gives "evaluación final"; "5" or "1A" is returned trimmed
// but otherwise unchanged.
QString evaluationName(const QString& nEval) {
    const QString code = nEval.trimmed();
    if (code.size() == 1 && code.front() >= u'1' && code.front() <= u'4')
        return code + QStringLiteral("ª evaluación");
    if (code.compare(u"F", Qt::CaseInsensitive) == 0)
        return QStringLiteral("evaluación final");
    if (code.compare(u"R", Qt::CaseInsensitive) == 0)
        return QStringLiteral("evaluación extraordinaria");
    return code;
}

// Trimming first and skipping empty parts keeps the separators to single spaces: ("Boletines", "",
// "2") gives "Boletines 2ª evaluación".
QString reportTitle(const QString& what, const QString& group, const QString& nEval) {
    QStringList parts;
    for (const QString& part : {what.trimmed(), group.trimmed(), evaluationName(nEval)})
        if (!part.isEmpty())
            parts << part;
    return parts.join(u' ');
}

} // namespace tz::data
