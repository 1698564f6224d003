#pragma once

#include <optional>
#include <QString>
#include <QVariant>

namespace tz::report {

// How values read from datasets and variables print: empty for null, dates as dd/mm/yyyy,
// fractional numbers with a decimal comma and no trailing zeros, binary data as nothing.
QString displayText(const QVariant& value);

// The number a printed text stands for, when it is one: a numeric value, or a text such as "7",
// "-2" or "8,5" (not "007", which is a code). Spreadsheets get these as numbers.
std::optional<double> numberIn(const QVariant& value, const QString& text);

// Whether a check box is ticked by this value: true, a non-zero number, or "s", "sí", "si", "x",
// "true", "1" (without regard to case).
bool isTicked(const QString& text);

} // namespace tz::report
