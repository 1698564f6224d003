#pragma once

#include <QString>

namespace tz::sys {

// Where the program keeps its files. Every folder it deletes from lies under one of these.
class Folders {
public:
    // The program's own folder for exchange files, leftovers and temporary folders
    // (~/.local/share/Tizanova). Created when missing.
    static QString work();
    // The school data folder: setting ESCUELA/PATH, default <work>/Data. Created when missing.
    static QString data();
    // A temporary folder of the program by name, under the work folder. Created when missing.
    static QString temporary(const QString& name);
    // The user's documents folder as the desktop names it (XDG_DOCUMENTS_DIR in
    // ~/.config/user-dirs.dirs: ~/Documentos on a Spanish desktop), where the program proposes the
    // files that the user saves. Without the desktop's setting, ~/Documentos, or ~/Documents where
    // only that one exists. Created when missing; the home folder when it cannot be.
    static QString documents();
};

// Creates the folder and any missing parent, each readable by the user only (0700) whatever the
// umask; folders that exist already are left as they are. Throws tz::Error on failure.
void makeFolder(const QString& path);

} // namespace tz::sys
