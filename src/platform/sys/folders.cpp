#include "folders.h"

#include "error.h"
#include "settings.h"

#include <QDir>
#include <QStandardPaths>

namespace tz::sys {

void makeFolder(const QString& path) {
    QDir dir(path);
    if (dir.exists())
        return;
    if (!QDir().mkpath(path))
        throw Error(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(path)));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
