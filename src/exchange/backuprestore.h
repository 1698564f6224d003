#pragma once

#include "platform/zip/zip.h"

#include <QString>
#include <QStringList>

namespace tz::exchange {

// Restores a zipped backup of the school tables into the data folder. Only the members named as a
// school table file (with its index and memo files) at the top of the archive are restored; any
// other member is left in the archive and reported. An archive with a member whose path is absolute,
// climbs out with "..", or is a link is refused whole. The tables are unpacked into a staging folder
// inside the data folder and each is read whole; the data folder's tables are replaced only then, as
// one change, and the old ones are kept aside until every file is in place.
//
// The backups this program sends are WinZip AES-256 archives under the backup password (setting
// Copias/Clave), and every AES member's authentication code is checked; archives with plain members,
// or traditional encryption under the same password, are read too.
class BackupRestore {
public:
    struct Result {
        QStringList restored; // file names placed in the data folder, in name order
        QStringList skipped;  // members of the archive that are no school table
    };

    BackupRestore(QString dataFolder, QString password);

    // Throws tz::Error (zip::ZipError for an archive that cannot be read or is refused) when it
    // fails; the data folder is then as it was.
    Result restore(const QString& archive, const zip::Progress& progress = {}) const;

private:
    QString m_dataFolder;
    QString m_password;
};

} // namespace tz::exchange
