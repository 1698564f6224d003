/*
 * Finds report templates. reportsFolder chooses the folder by precedence, and templatePath builds
 * a template's file name under it and checks that the file exists.
 */
#include "templatelocator.h"

#include "platform/report/reporterror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tz::report {

QString reportsFolder() {
    // A non-empty value takes precedence over every other location.
    const QString fromEnvironment = qEnvironmentVariable("TIZANOVA_REPORTS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // applicationDirPath needs a running QCoreApplication; without one, the installed folder is
    // never tried.
    if (QCoreApplication::instance()) {
        const QString installed = QDir(QCoreApplication::applicationDirPath())
                                      .absoluteFilePath(QStringLiteral("../share/tizanova/reports"));
        if (QFileInfo(installed).isDir())
            return QDir::cleanPath(installed);
    }
    // A macro set at build time, returned without checking that the folder exists.
    return QStringLiteral(TZ_REPORTS_SOURCE_DIR);
}

QString templatePath(const QString& name) {
    // The name may include subfolders; ".xml" is appended.
    const QString path = QDir(reportsFolder()).filePath(name + QStringLiteral(".xml"));
    if (!QFileInfo::exists(path))
        throw ReportError(QStringLiteral("No se encuentra la plantilla de informe %1.")
                              .arg(QDir::toNativeSeparators(path)));
    return path;
}

} // namespace tz::report
