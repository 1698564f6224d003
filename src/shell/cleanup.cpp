/*
 * Removes files a run leaves on disk, each deletion made through the tz::sys helpers with the
 * folder it must stay inside, and with their errors swallowed so that one stuck file never stops
 * the rest. removeLeftovers clears fixed names and patterns from the work folder.
 * removeSchoolTables looks each table name up case-insensitively in the data folder.
 * removeRunFiles runs that first, then clears the temporary folders and update package, and in
 * September the old group report folders, keeping those with unsent reports for
 * keptReportsMessage.
 */
#include "cleanup.h"

#include "data/appsettings.h"
#include "data/schooltables.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "stagereports/groupreportfile.h"

#include <QDir>
#include <QFileInfo>

namespace cleanup {

namespace {

// Removes without letting a failure stop the rest of the clean-up.
void removeQuietly(const QString& root, const QString& path, QStringList& removed) {
    // Only tz::Error is swallowed; any other exception still leaves the function and ends the
    // clean-up.
    try {
        // Only the last path component is recorded, and only when the helper reports a removal.
        if (tz::sys::removeInside(root, path))
            removed.append(QFileInfo(path).fileName());
    } catch (const tz::Error&) {
        // A file that cannot be removed now is removed at the next closing.
    }
}

void removeMatchingQuietly(const QString& root, const QStringList& patterns, QStringList& removed) {
    try {
        // The work folder is both the root that bounds the deletion and the folder searched.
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
    // Listed memo files are removed alongside their tables, e.g. "x.DBF" also queues "x.dbt".
    QStringList names = tz::data::schoolTableFiles() + tz::data::optionalTableFiles();
    // The loop runs over a copy because `names` grows inside it, and appending to the list being
    // ranged over would break the iteration.
    for (const QString& table : QStringList(names))
        if (table.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
            names.append(table.chopped(4) + QStringLiteral(".dbt"));
    names << QStringLiteral("evalorigen.dbf") << QStringLiteral("evalorigen.mdx");
    for (const QString& name : names) {
        // An empty result means no file of that name in any case, and the name is skipped.
        const QString found = tz::sys::findCaseInsensitive(dataFolder, name);
        if (!found.isEmpty())
            removeQuietly(dataFolder, data.filePath(found), removed);
    }
    return removed;
}

Removal removeRunFiles(const QString& workFolder, const QString& dataFolder, const QDate& today) {
    Removal removal;
    QStringList& removed = removal.removed;
    // The school tables go first; the later steps append to the same list through `removed`.
    removed = removeSchoolTables(dataFolder);
    const QDir work(workFolder);
    for (const char* folder : {kDownloadFolder, kReportFolder})
        removeQuietly(workFolder, work.filePath(QString::fromLatin1(folder)), removed);
    removeQuietly(workFolder, work.filePath(QStringLiteral("actualizacion.zip")), removed);

    // Runs at every closing during September, not just once per year.
    if (today.month() == 9) {
        // A new school year: last year's reports go, but never one whose June send failed, nor a copy
        // kept aside that no one has merged.
        for (const QString& folder : tz::stagereports::groupFolders(dataFolder)) {
            if (tz::stagereports::holdsUnsentReports(folder, tz::data::settings::databasePassword()))
                removal.keptUnsent.append(folder);
            else
                removeQuietly(QFileInfo(folder).absolutePath(), folder, removed);
        }
    }
    return removal;
}

QString keptReportsMessage(const QStringList& folders) {
    QStringList shown;
    for (const QString& folder : folders)
        shown.append(QDir::toNativeSeparators(folder));
    // `%1` becomes the kept folders, one per line, in the platform's own separators.
    return QStringLiteral("Los informes de fin de ciclo y etapa de estas carpetas tienen cambios que no se "
                          "han enviado al servidor o copias guardadas aparte, así que no se han borrado:\n%1"
                          "\n\nEnvíelos desde «Inf. Final Ciclo» o guarde una copia antes de borrarlos.")
        .arg(shown.join(u'\n'));
}

} // namespace cleanup
