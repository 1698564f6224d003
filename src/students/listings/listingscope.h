#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TDMDatosPersonales;

namespace tz::students {

// What the listings window offers for choosing: the school years, the teacher's groups of a year
// and the lists of courses, groups and masks within them. Nothing here writes.
namespace listingscope {

// The six school years that can be listed, oldest first, ending with `current` ("2023/2024" gives
// "2018/2019" ... "2023/2024"). Empty when `current` is not of that form.
QStringList listableYears(const QString& current);

// True unless `claves` holds "CLIENTE" with the value "1" (also true without the key): the groups
// of the teacher's specialist subjects count then, otherwise those of the teacher's timetable.
bool generalMode(const QSqlDatabase& db);

// The teacher's groups in the year starting in `year4`: the groups the user sees (all of them for
// the management), then the specialist-subject groups (general mode) or the timetable groups. A
// group may come more than once; one empty code when none was found. These go into the listings'
// statements as bound values, never as text.
QStringList teacherGroups(const QSqlDatabase& db, const TDMDatosPersonales* personal, const QString& role,
                          const QString& dni, const QString& year4, bool general);

// "?, ?, ?" for the values of an IN list.
QString placeholders(qsizetype count);

// The courses of the year's enrolments in the groups (no empty code), in code order.
QStringList courses(const QSqlDatabase& db, const QString& anno, const QStringList& groups);
// The groups of the year's enrolments in the groups, of one course when `course` is given.
QStringList groups(const QSqlDatabase& db, const QString& anno, const QStringList& groups,
                   const QString& course = {});
// The year's enrolment masks of the whole school but the unset one ("++++++++++").
QStringList masks(const QSqlDatabase& db, const QString& anno);

// The columns of the group check list for that many groups: one up to 18, two up to 36, three up
// to 54, four beyond.
int groupListColumns(int groupCount);

// The centre is a rural grouped school (d_gene `tipo` "013" or "021"): its units get a tab.
bool ruralGroupedSchool(const QSqlDatabase& db);

// The course codes of the course buttons, in button order.
const QStringList& courseButtons();

} // namespace listingscope
} // namespace tz::students
