#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the run leaves on disk and the main window removes: leftovers of earlier runs when it is
// created, the downloaded tables and temporary folders when it closes. Every deletion stays inside
// the work folder, the data folder or the report folders beside it, and never follows a link.
namespace cleanup {

// Names of the temporary folders of the work folder.
inline constexpr auto kDownloadFolder = "Temptizanova";
inline constexpr auto kReportFolder = "Tizanova/Temptizanova";

// Files an interrupted update or an earlier run may leave in the work folder.
QStringList removeLeftovers(const QString& workFolder);

// The downloaded school tables (and their memo files) and the untouched copy of `eval` from the data
// folder: at closing, and as soon as a start-up stops after the download, since they hold the
// centre's data (enciphered) and nothing else will use them in this run.
QStringList removeSchoolTables(const QString& dataFolder);

struct Removal {
    QStringList removed; // names of what was removed
    // Report folders left in place because they hold reports not sent or copies kept aside.
    QStringList keptUnsent;
};

// The closing clean-up: the school tables as above, the temporary folders and the update package
// from the work folder, and in September last year's group report folders "inforgrupo*" beside the
// data folder (folders only, links never followed), except those holding a report with edits not
// sent, one whose state cannot be told, or a copy of a report kept aside
// (stagereports::holdsUnsentReports): those stay, and are listed so that the user is told. Files
// that cannot be removed are left.
Removal removeRunFiles(const QString& workFolder, const QString& dataFolder, const QDate& today);
// What the user is told about the report folders that stayed.
QString keptReportsMessage(const QStringList& folders);

} // namespace cleanup
