#pragma once

#include <QString>

namespace tz::stagereports {

// The school-wide end-of-stage report file ("<data folder>/INFOR6TODOS.ABS"): the year-6 group files
// come into it, and the window of the reports written straight into it opens it. It has the layout
// of the group report file.
QString schoolWideFile(const QString& dataFolder);

} // namespace tz::stagereports
