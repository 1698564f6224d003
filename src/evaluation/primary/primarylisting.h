#pragma once

#include <QString>
#include <QStringList>

namespace tz::report {
class ReportDocument;
}

namespace tz::evaluation {
class GradeGridModel;
}

namespace tz::evaluation::primary {

// The grade listing `listado1` of the loaded group: one line per student of the grid, with the
// columns of the teacher's role.
struct ListadoValues {
    QString grupo;
    QString curso;
    QString anno;
    QString evaluacion;
    QString tutor;        // the teacher line of the window
    QString especialista; // the role code; "MAE" lists as "REC"
};

// The listing's columns in their order, and the roles that see each; the tutor sees them all, and
// the promotion only in the final evaluation.
struct ListadoColumn {
    QString field;
    QStringList roles;
};
const QList<ListadoColumn>& listadoColumns();

// Which columns a role's listing shows, in their order.
QStringList listadoFields(const QString& especialista, const QString& evaluacion);

// Lays out the listing; throws tz::report::ReportError when the template cannot be read.
tz::report::ReportDocument listado1(const GradeGridModel& grid, const ListadoValues& values);

} // namespace tz::evaluation::primary
