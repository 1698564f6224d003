#pragma once

#include "platform/zip/zip.h"

#include <functional>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// Puts the tables of a downloaded school data package into the data folder. The archive is first
// extracted into a staging folder inside the data folder; the data folder changes only once every
// member arrived whole and passed its checks, and then file by file, each by one rename, so that no
// table is ever seen half written. A new file also removes any file whose name differs from its own
// only in letter case, so that an "ALUMNOS.DBF" left by an older package never shadows the new
// "Alumnos.dbf". The school tables take the spelling of the school table list. eval.dbf and
// eval.mdx are placed together with untouched copies, evalorigen.dbf and evalorigen.mdx, that keep
// the grades as they arrived for later comparison.
class PackageInstaller {
public:
    explicit PackageInstaller(QString dataFolder);

    // Every member of the archive (the enciphered package). Returns the paths placed, relative to
    // the data folder, in name order. Throws tz::Error (zip::ZipError for the archive) when it fails;
    // the data folder is then as it was.
    QStringList installAll(const QString& archive, const QString& password,
                           const zip::Progress& progress = {}) const;
    // Only the members named like the school table files, and the memo files (.dbt) of those tables,
    // without which a table with memo fields cannot be read (the plain zip package). Other members
    // stay in the archive.
    QStringList installSchoolTables(const QString& archive, const QString& password,
                                    const zip::Progress& progress = {}) const;

    // The school table file names followed by the memo file of each table.
    static const QStringList& schoolTableMembers();

private:
    QStringList install(const std::function<void(const QString& staging)>& extract) const;

    QString m_dataFolder;
};

} // namespace tz::exchange
