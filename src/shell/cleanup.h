#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the run leaves on disk and the main window removes: leftovers of earlier runs when it is
// created, the downloaded tables and temporary folders when it closes. Every deletion stays inside
// the work folder or the data folder and never follows a link.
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

// The closing clean-up: the school tables as above, the temporary folders and the update package
// from the work folder, and in September the per-group report folders "inforgrupo*" of the work
// folder (folders only). Returns what was removed; files that cannot be removed are left.
QStringList removeRunFiles(const QString& workFolder, const QString& dataFolder, const QDate& today);

} // namespace cleanup
