/*
 * Turns grade texts into numbers under a course's law code, rounds figures to two decimals and
 * writes them with a decimal comma. The statistics code builds its percentages and report labels
 * from these functions.
 */
#include "figures.h"

#include <cmath>

namespace tz::statistics {

double redondea(double value) {
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const long double scaled = static_cast<long double>(value) * 100.0L;
    return static_cast<double>(std::nearbyintl(scaled) / 100.0L);
}

QString cifra(double value) {
    // -0.0 compares equal to 0, so both zeros take this branch.
    if (value == 0)
        return QStringLiteral("0"); // never "-0"
    return QString::number(value, 'g', 15).replace(u'.', u',');
}

QString porcentaje(double value) {
    return cifra(redondea(value)) + u'%';
}

int conviertenota(const QString& nota) {
    if (nota == u"IN")
        return 4;
    if (nota == u"SU")
        return 5;
    if (nota == u"BI")
        return 6;
    if (nota == u"NT")
        return 8;
    if (nota == u"SB")
        return 10;
    return 0;
}

std::optional<int> valorNota(const QString& nota, const QString& ley) {
    if (nota.isEmpty() || nota == u"**")
        return std::nullopt;
    // Under "6", a text that is not one of the five grade words still gives 0 here, not nothing.
    if (ley == u"6")
        return conviertenota(nota);
    if (ley == u"5") {
        bool ok = false;
        // A number is read after trimming, so " 7 " gives 7. "11" falls outside 0 to 10 and gives
        // nothing, as does "NP", which does not parse.
        const int value = nota.trimmed().toInt(&ok);
        if (ok && value >= 0 && value <= 10)
            return value;
    }
    return std::nullopt;
}

QString etiquetaEvaluacion(const QString& evaluacion) {
    if (evaluacion == u"1")
        return QStringLiteral("PRIMERA");
    if (evaluacion == u"2")
        return QStringLiteral("SEGUNDA");
    if (evaluacion == u"3")
        return QStringLiteral("TERCERA");
    if (evaluacion == u"4")
        return QStringLiteral("CUARTA");
    if (evaluacion == u"F")
        return QStringLiteral("FINAL");
    if (evaluacion == u"R")
        return QStringLiteral("FINAL SEPTIEMBRE");
    return {};
}

} // namespace tz::statistics
