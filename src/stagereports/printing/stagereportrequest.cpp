/*
 * Derives from a print request the course before its course, the template of a student's report
 * and the printing window's caption.
 */
#include "stagereportrequest.h"

namespace tz::stagereports {

QString StageReportRequest::previousCourse() const {
    // Any course that is not two characters ending in a digit gives an empty string.
    if (course.size() != 2 || !course.at(1).isDigit())
        return {};
    // "P4" gives "P" plus 4 − 1, so "P3".
    return course.left(1) + QString::number(course.mid(1).toInt() - 1);
}

QString StageReportRequest::templateName() const {
    return kind == u"C" ? QStringLiteral("stagereports/frxlomloeciclo")
                        : QStringLiteral("stagereports/frxlomloe6e");
}

QString StageReportRequest::caption() const {
    return mode == u"M" ? QStringLiteral("Impresión informe fin de etapa LOMLOE")
                        : QStringLiteral("IMPRESIÓN DE INFORMES");
}

} // namespace tz::stagereports
