#pragma once

namespace tz::report {

struct ReportTemplate;
struct ReportBindings;

// Checks, before anything is laid out, that every dataset, field, variable and event the template
// names is supplied; throws ReportError naming the template, the line and the missing name. A band
// that never prints (no rows, hidden) is checked too, so a misspelt name never prints as a blank.
void checkBindings(const ReportTemplate& report, const ReportBindings& bindings);

} // namespace tz::report
