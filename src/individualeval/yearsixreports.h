#pragma once

#include <functional>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::individualeval {

// The school-wide end-of-stage report file and the year-6 group files that leave it and come back:
// a group's students go out in a fresh group file, and a group file's reports of the school year
// come into the school-wide file. Both are SQLite files with the layout of the group report file.

struct SixthGroup {
    QString grupo;
    QString tutor; // "ape1 ape2, nomb"; empty when the group has none
};

// The groups of the school year whose code starts "P6" and that have enrolments "A" or "F", by code,
// with their tutor's name.
QList<SixthGroup> sixthGroups(const QSqlDatabase& school, const QString& schoolYear);

// The data folder's path less its last four characters, then "inforetapa6".
QString exportFolder(const QString& dataFolder);

// Writes "INFOR_<grupo>.ABS" into `folder` (created when missing), replacing an older one whole: a
// fresh group file whose `alumnos` holds the group's students of course P6 in the school year with
// enrolment "A" or "F". Returns its path. Throws tz::Error with the user's message.
QString exportGroup(const QSqlDatabase& school, const QString& schoolYear, const QString& grupo,
                    const QString& folder);

// Copies into the school-wide file (created when missing) the group file's rows of the school year
// (four-digit `anno`) that name a student, table by table (alumnos, atenduca, medidasyorga, the
// year-6 aprendicali, Evaindi_infor, medipropuesta), replacing the row with the same key; the
// competence tables stay out. `step` is told 1 to 7 as it goes. One commit. Throws tz::Error when the
// group file is missing or is not a report file; the school-wide file is then as it was. Returns the
// number of rows copied.
int importGroupFile(const QString& groupFile, const QString& schoolWide, const QString& anno,
                    const std::function<void(int)>& step = {});

} // namespace tz::individualeval
