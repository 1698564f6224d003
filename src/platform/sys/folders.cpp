#include "folders.h"

#include "error.h"
#include "files.h"
#include "settings.h"

#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

namespace {

// Whether the desktop's list of the user's folders names the documents folder.
bool desktopNamesDocuments() {
    QFile list(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/user-dirs.dirs"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression documents(QStringLiteral("^\\s*XDG_DOCUMENTS_DIR\\s*="),
                                              QRegularExpression::MultilineOption);
    return documents.match(QString::fromUtf8(list.readAll())).hasMatch();
}

} // namespace

QString Folders::documents() {
    const QDir home = QDir::home();
    QString path;
    if (desktopNamesDocuments()) {
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    } else {
        // No desktop has named it yet: the Spanish name, which a Spanish desktop will take up, unless
        // the English one is the only one there.
        const QString spanish = home.filePath(QStringLiteral("Documentos"));
        const QString english = home.filePath(QStringLiteral("Documents"));
        path = !QFileInfo(spanish).isDir() && QFileInfo(english).isDir() ? english : spanish;
    }
    path = QDir::cleanPath(path);
    try {
        makeFolder(path);
    } catch (const Error&) {
        return home.absolutePath(); // proposed only: the user chooses another folder
    }
    return path;
}

} // namespace tz::sys
