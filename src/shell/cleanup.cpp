#include "cleanup.h"

#include "data/schooltables.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <QDir>
#include <QFileInfo>

namespace cleanup {

namespace {

// Removes without letting a failure stop the rest of the clean-up.
void removeQuietly(const QString& root, const QString& path, QStringList& removed) {
    try {
        if (tz::sys::removeInside(root, path))
            removed.append(QFileInfo(path).fileName());
    } catch (const tz::Error&) {
        // A file that cannot be removed now is removed at the next closing.
    }
}

void removeMatchingQuietly(const QString& root, const QStringList& patterns, QStringList& removed) {
    try {
        removed += tz::sys::removeMatching(root, root, patterns);
    } catch (const tz::Error&) {
    }
}

} // namespace

QStringList removeLeftovers(const QString& workFolder) {
    QStringList removed;
    for (const char* name : {"interno.exe", "actual.exe", "vertiza.txt"})
        removeQuietly(workFolder, QDir(workFolder).filePath(QString::fromLatin1(name)), removed);
    removeMatchingQuietly(workFolder, {QStringLiteral("zz*.*"), QStringLiteral("BOL*.DBF")}, removed);
    return removed;
}

QStringList removeSchoolTables(const QString& dataFolder) {
    QStringList removed;
    const QDir data(dataFolder);
    QStringList names = tz::data::schoolTableFiles() + tz::data::optionalTableFiles();
    for (const QString& table : QStringList(names))
        if (table.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
            names.append(table.chopped(4) + QStringLiteral(".dbt"));
    names << QStringLiteral("evalorigen.dbf") << QStringLiteral("evalorigen.mdx");
    for (const QString& name : names) {
        const QString found = tz::sys::findCaseInsensitive(dataFolder, name);
        if (!found.isEmpty())
            removeQuietly(dataFolder, data.filePath(found), removed);
    }
    return removed;
}

QStringList removeRunFiles(const QString& workFolder, const QString& dataFolder, const QDate& today) {
    QStringList removed = removeSchoolTables(dataFolder);
    const QDir work(workFolder);
    for (const char* folder : {kDownloadFolder, kReportFolder})
        removeQuietly(workFolder, work.filePath(QString::fromLatin1(folder)), removed);
    removeQuietly(workFolder, work.filePath(QStringLiteral("actualizacion.zip")), removed);

    if (today.month() == 9) {
        const QFileInfoList folders = work.entryInfoList(
            {QStringLiteral("inforgrupo*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo& folder : folders)
            removeQuietly(workFolder, folder.filePath(), removed);
    }
    return removed;
}

} // namespace cleanup
