#pragma once

#include <QString>
#include <QStringList>

namespace tz::supportplans {

// The plan types of the current education law: the keys of the programme catalogue `vdraluproA`
// that the support hub offers.
inline constexpr auto kPlanRefuerzo = "102";        // specific reinforcement plan
inline constexpr auto kPlanEnriquecimiento = "103"; // curricular enrichment plan
inline constexpr auto kPlanRecuperacion = "104";    // recovery plan, with one work plan per area

// The key of the sentinel rows of the working enrolment table: never a plan type, never in a file.
inline constexpr auto kClaveCentinela = "100";

// "102", "103", "104", in the catalogue's order.
QStringList tiposPlan();
bool esTipoPlan(const QString& tipo);

// The fixed title of a plan type ("PLAN DE RECUPERACIÓN"); empty for any other value.
QString literalPlan(const QString& tipo);

} // namespace tz::supportplans
