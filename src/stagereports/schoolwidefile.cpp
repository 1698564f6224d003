/*
 * Joins the fixed file name "INFOR6TODOS.ABS" onto the given data folder.
 */
#include "schoolwidefile.h"

#include <QDir>

namespace tz::stagereports {

QString schoolWideFile(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("INFOR6TODOS.ABS"));
}

} // namespace tz::stagereports
