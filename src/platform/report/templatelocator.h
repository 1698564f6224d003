#pragma once

#include <QString>

namespace tz::report {

// Where the program's report templates live: `../share/tizanova/reports` beside the installed
// executable, else the `reports` folder of the source tree the program was built from. The
// environment variable TIZANOVA_REPORTS names another folder (tests of templates in progress).
QString reportsFolder();

// The file of a template by its name under the reports folder, e.g. "shell/frxrecogida" ->
// ".../reports/shell/frxrecogida.xml". Throws ReportError when no such file exists.
QString templatePath(const QString& name);

} // namespace tz::report
