#pragma once

#include "stagereports/printing/stagereportrequest.h"

#include <QSqlDatabase>
#include <QString>

namespace tz::stagereports {

// The group's final key-competence grades, as the competence window left them on the server, merged
// into the school table `vdrcompete4` so that the reports print the latest grades.
class CompetenceMerge {
public:
    // The group's competence file of the final evaluation: "2026P6AFP6_C.csv".
    static QString fileName(const StageReportRequest& request);

    // Inserts or updates one `vdrcompete4` row (evaluation "F") per line of the file, in one
    // transaction, when the course is graded under the current law ("6"); a missing or empty file
    // merges nothing. Returns the lines merged. Throws tz::Error.
    static int merge(const QSqlDatabase& school, const QString& path, const StageReportRequest& request);
};

} // namespace tz::stagereports
