#pragma once

#include <optional>
#include <QString>

// The figures of the results statistics: grade values, rounding and the way figures are written.
namespace tz::statistics {

// Two decimals: the value times 100 rounded to the nearest whole number, a half going to the even
// neighbour (6.125 -> 6.12, 96.875 -> 96.88).
double redondea(double value);

// A figure as the reports write it: at most 15 significant digits, no trailing zeros, a decimal
// comma (6,33; 87,5; 100).
QString cifra(double value);
// The rounded figure followed by "%".
QString porcentaje(double value);

// A grade word as a number: "IN" 4, "SU" 5, "BI" 6, "NT" 8, "SB" 10, any other text 0.
int conviertenota(const QString& nota);

// The value a present grade counts with under the law code of its course: "5" reads whole numbers,
// "6" grade words. Nothing for a text that is no grade of that law ("NP", "NE", "**" under "5"), for
// "**" (a subject the student does not take) under any law, and for every text under another law.
std::optional<int> valorNota(const QString& nota, const QString& ley);

// "PRIMERA", "SEGUNDA", "TERCERA", "CUARTA", "FINAL", "FINAL SEPTIEMBRE" for "1" to "4", "F", "R".
QString etiquetaEvaluacion(const QString& evaluacion);

} // namespace tz::statistics
