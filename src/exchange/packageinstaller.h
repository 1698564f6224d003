#pragma once

#include "platform/sys/error.h"
#include "platform/zip/zip.h"

#include <functional>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// A table of the package cannot be read whole; the message names it.
class DamagedTable : public Error {
public:
    using Error::Error;
};

// Puts the tables of a downloaded school data package into the data folder. The archive is first
// extracted into a staging folder inside the data folder, and every table is read whole (with its memo
// file) as it comes out of the archive; the data folder changes only once every member arrived whole,
// passed its checks and every table read, and then as one change: each file goes in by one rename, what it
// replaces is moved aside first, and a failure part way puts everything back. A new file also replaces any
// file whose name differs from its own only in letter case, so that an "ALUMNOS.DBF" left by an older package
// never shadows the new "Alumnos.dbf"; a package that itself holds two names of one folder that differ only
// in letter case is refused. The school tables take the spelling of the school table list. eval.dbf
// and eval.mdx are placed together with untouched copies, evalorigen.dbf and evalorigen.mdx, that keep the
// grades as they arrived for later comparison.
class PackageInstaller {
public:
    explicit PackageInstaller(QString dataFolder);

    // Every member of the archive (the enciphered package), each of which must be WinZip AES-256.
    // Returns the paths placed, relative to the data folder, in name order. Throws tz::Error
    // (zip::ZipError for the archive, zip::UnprotectedMember for a member not under AES-256,
    // DamagedTable for a table that does not read) when it fails; the data folder is then as it was.
    QStringList installAll(const QString& archive, const QString& password,
                           const zip::Progress& progress = {}) const;
    // Only the members named like the school table files or the optional table files, and the memo
    // files (.dbt) of those tables, without which a table with memo fields cannot be read (the plain
    // zip package). Other members stay in the archive.
    QStringList installSchoolTables(const QString& archive, const QString& password,
                                    const zip::Progress& progress = {}) const;

    // The school table file names and the optional table file names, followed by the memo file of
    // each table.
    static const QStringList& schoolTableMembers();

private:
    // Extracts the package into the staging folder as `options` say (each member handed to their
    // check as it comes, no flush of its own).
    using Extraction = std::function<void(const QString& staging, const zip::ExtractOptions& options)>;
    QStringList install(const Extraction& extract) const;

    QString m_dataFolder;
};

} // namespace tz::exchange
