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

// The same listing from the tutor grade window of the former laws: its columns CN, CS, EA, EF, LC,
// 1ID, 2ID, MA, RE, VA and the promotion keep their titles under both laws, and the role code is
// taken as it is.
const QList<ListadoColumn>& listadoColumnsLeyAnterior();
QStringList listadoFieldsLeyAnterior(const QString& especialista, const QString& evaluacion);
tz::report::ReportDocument listadoLeyAnterior(const GradeGridModel& grid, const ListadoValues& values);

} // namespace tz::evaluation::primary
