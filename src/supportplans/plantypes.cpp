/*
 * Lists the plan-type keys in catalogue order, tests a value against them, and maps each key to
 * its fixed Spanish title.
 */
#include "plantypes.h"

namespace tz::supportplans {

QStringList tiposPlan() {
    return {QString::fromLatin1(kPlanRefuerzo), QString::fromLatin1(kPlanEnriquecimiento),
            QString::fromLatin1(kPlanRecuperacion)};
}

// Builds the list on every call and needs an exact match, so the sentinel key "100" is not a plan
// type.
bool esTipoPlan(const QString& tipo) {
    return tiposPlan().contains(tipo);
}

QString literalPlan(const QString& tipo) {
    if (tipo == QLatin1String(kPlanRefuerzo))
        return QStringLiteral("PLAN ESPECÍFICO DE REFUERZO");
    if (tipo == QLatin1String(kPlanEnriquecimiento))
        return QStringLiteral("PLAN DE ENRIQUECIMIENTO CURRICULAR");
    if (tipo == QLatin1String(kPlanRecuperacion))
        return QStringLiteral("PLAN DE RECUPERACIÓN");
    return {};
}

} // namespace tz::supportplans
