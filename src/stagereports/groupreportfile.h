#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::stagereports {

// The end-of-cycle and end-of-stage report file of one primary group: one SQLite database per group
// that travels whole to the school's server folder. Its name, its place on disk and its tables are
// declared here, once.

// "INFOR_" + group + ".ABS" (group P6A: "INFOR_P6A.ABS"): the local file's name, the server file's
// name and the connection's name. Throws tz::Error when the group code is not three ASCII letters
// or digits.
QString groupFileName(const QString& grupo);

// The folder of a group's local file, beside the data folder: the data folder's path (any trailing
// separator dropped) less its last four characters, whatever they are, then "inforgrupo" and the
// group code's second character (the course digit). "/home/ana/.local/share/Tizanova/Data" and
// P6A give "/home/ana/.local/share/Tizanova/inforgrupo6". Throws tz::Error as groupFileName().
QString groupFolder(const QString& dataFolder, const QString& grupo);
// The group's local file in that folder.
QString groupFilePath(const QString& dataFolder, const QString& grupo);

// The group folders that lie beside the data folder ("inforgrupo" and anything after it, the same rule
// as groupFolder()), sorted; links are not followed and do not count.
QStringList groupFolders(const QString& dataFolder);
// Whether `folder` holds a group report file with edits not sent yet, one whose state cannot be told,
// or a copy of a report file kept aside and not merged: a working file that could not be read
// ("<file>.danado"), a server copy not taken or replaced ("<file>.servidor", ".servidor.zip"), or
// another school year's texts ("<file>.<year>"). Each may be the only copy of a tutor's work.
bool holdsUnsentReports(const QString& folder, const QString& password);

// The version of the layout that createSchema() writes (PRAGMA user_version).
inline constexpr int kSchemaVersion = 1;

// Creates in a group file every table and index it lacks (a new file gets them all; a file from the
// server that lacks `competapa` gets it) and fills the lookup tables `atenducalit` and `compelit`;
// what is there already keeps its rows. It also declares the file's record of unsent edits
// (exchange::DatabaseSyncState over writtenTables()): a new file starts with nothing unsent, an older
// one takes over the side file beside `filePath`, the file of the connection. One transaction. Throws
// tz::db::DbError.
void createSchema(const QSqlDatabase& db, const QString& filePath);

// The tables of the group file, in the order createSchema() declares them.
const QStringList& tableNames();
// The tables that hold what teachers write (and that a send carries); the work tables of the
// printing and the lookups are not among them.
const QStringList& writtenTables();

struct CodeText {
    QString codi;
    QString texto;
};
// The characters of the relevant information (`atenduca.codi`): "1" Psicopedagógico, "2" Médico,
// "3" Sociofamiliar; the texts of `atenducalit`.
const QList<CodeText>& caracteres();
// The eight key competences (`compe.codi`, `competapa.codi`), "1" to "8"; the texts of `compelit`.
const QList<CodeText>& competencias();

// The learning-level columns of `aprendicali` and `GLOBAL`, in order: CN1-CN5, CS1-CS4, LC1-LC5,
// MA1-MA5, I11-I14, I21-I24, EA1-EA6, EF1-EF6, RE1, VS1.
const QStringList& areaColumns();

} // namespace tz::stagereports
