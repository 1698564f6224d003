#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::students {

// The groups whose students a teacher may look up in the student windows, for the school year
// starting in `anno4`: every group of the year for the management (role "A"), else the group the
// teacher tutors; then, in general mode (claves "CLIENTE" other than "1", or missing), the groups of
// the teacher's specialist subjects, and in per-area mode the groups of the teacher's timetable.
// One empty code when nothing was found, so that an in-list built from it matches no group.
QStringList groupScope(const QSqlDatabase& db, const QString& role, const QString& dni, const QString& anno4);

// "?, ?, ?": one bound placeholder per value, for an in-list of `count` values (at least one).
QString placeholders(qsizetype count);

} // namespace tz::students
