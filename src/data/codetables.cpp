/*
 * Maps the short codes used in the school tables to their display names, and cuts parts out of
 * coded strings. Each lookup table is a function-local static QHash, built on first use and
 * queried with value(), so an unknown code yields an empty QString rather than an error.
 */
#include "codetables.h"

#include <QHash>

namespace tz::data::codes {

QString startYear(const QString& schoolYear) {
    // left(4) returns a shorter string whole, so "23" gives "23" and an empty school year gives an
    // empty string.
    return schoolYear.left(4);
}

QString stageOfCourse(const QString& curso) {
    // An empty course gives an empty string.
    return curso.left(1);
}

QString evaluationName(const QString& nEval) {
    // The keys are case-sensitive, so "f" or " 1" yields an empty name.
    static const QHash<QString, QString> names = {
        {QStringLiteral("1"), QStringLiteral("PRIMERA")},
        {QStringLiteral("2"), QStringLiteral("SEGUNDA")},
        {QStringLiteral("3"), QStringLiteral("TERCERA")},
        {QStringLiteral("4"), QStringLiteral("CUARTA")},
        {QStringLiteral("F"), QStringLiteral("FINAL")},
        {QStringLiteral("R"), QStringLiteral("EXTRAORDINARIA")},
    };
    return names.value(nEval);
}

QString gradeName(const QString& grade) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("IN"), QStringLiteral("Insuficiente")},
        {QStringLiteral("SU"), QStringLiteral("Suficiente")},
        {QStringLiteral("BI"), QStringLiteral("Bien")},
        {QStringLiteral("NT"), QStringLiteral("Notable")},
        {QStringLiteral("SB"), QStringLiteral("Sobresaliente")},
        {QStringLiteral("NP"), QStringLiteral("No Presentado")},
    };
    return names.value(grade);
}

QString measureName(const QString& measure) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("RE"), QStringLiteral("Refuerzo")},
        {QStringLiteral("ACS"), QStringLiteral("Adaptación curricular significativa")},
        {QStringLiteral("PR"), QStringLiteral("Plan de recuperación")},
        {QStringLiteral("PEC"), QStringLiteral("Plan de enriquecimiento curricular")},
        {QStringLiteral("PRA"), QStringLiteral("Plan de refuerzo y apoyo")},
        {QStringLiteral("PA"), QStringLiteral("Programa de ampliación")},
    };
    return names.value(measure);
}

QString ownershipName(const QString& tipocen) {
    // Only exactly "P" or "C" is recognised. A lower-case or space-padded code gives an empty
    // string.
    if (tipocen == u"P")
        return QStringLiteral("PÚBLICO");
    if (tipocen == u"C")
        return QStringLiteral("CONCERTADO");
    return {};
}

} // namespace tz::data::codes
