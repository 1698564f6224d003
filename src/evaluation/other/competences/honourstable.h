#pragma once

#include <QList>
#include <QSqlDatabase>

namespace tz::competences {

struct HonoursLine;

// The honours marks as the report cards read them: the table `lomcemh`, one row per student and
// school year.

// `actualizamenciones`: each line's ten area marks into the student's row of that year (created when
// missing); the row's LCA mark stays as it was. One transaction: a database error leaves the table
// as it was and throws tz::Error. Returns the lines imported.
int actualizamenciones(const QSqlDatabase& db, const QList<HonoursLine>& lines);

} // namespace tz::competences
