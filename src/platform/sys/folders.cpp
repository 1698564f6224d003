#include "folders.h"

#include "error.h"
#include "files.h"
#include "settings.h"

#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace tz::sys {

void makeFolder(const QString& path) {
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing; // outermost first
    for (QString folder = target; !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder)
            break;
    }
    const auto failure = [](const QString& folder, int error) {
        return Error(QStringLiteral("No se puede crear la carpeta %1: %2.")
                         .arg(QDir::toNativeSeparators(folder), systemErrorText(error)));
    };
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        // Never open to others, not even for a moment: created 0700, and set so again because the
        // umask may have taken bits away.
        if (::mkdir(name.constData(), S_IRWXU) != 0) {
            if (errno == EEXIST && QFileInfo(folder).isDir())
                continue; // made meanwhile by someone else: not ours to change
            throw failure(folder, errno);
        }
        if (::chmod(name.constData(), S_IRWXU) != 0)
            throw failure(folder, errno);
    }
    if (!QFileInfo(target).isDir())
        throw failure(target, ENOTDIR);
}

QString Folders::work() {
    QString path =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tizanova");
    path = QDir::cleanPath(path);
    makeFolder(path);
    return path;
}

QString Folders::data() {
    QString path = Settings::text(QStringLiteral("ESCUELA/PATH"));
    if (path.isEmpty())
        path = work() + QStringLiteral("/Data");
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    path = QDir::cleanPath(path);
    makeFolder(path);
    return path;
}

QString Folders::temporary(const QString& name) {
    const QString path = work() + u'/' + name;
    makeFolder(path);
    return path;
}

} // namespace tz::sys
