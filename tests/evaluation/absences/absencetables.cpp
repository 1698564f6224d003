/*
 * Builds in-memory test databases holding a `historia` table plus the attached work database from
 * `workFile`, and `enrol` adds one student row for `kAbsenceYear`.
 */
#include "absencetables.h"

#include "data/worktables.h"
#include "platform/db/database.h"

namespace tz::test {

QSqlDatabase absenceTables(const QString& connection, const QString& workFile) {
    QSqlDatabase db = tz::db::openInMemory(connection);
    tz::db::run(db, QStringLiteral("CREATE TABLE historia (numero TEXT, anno TEXT, curso TEXT, grupo TEXT, "
                                   "estado TEXT)"));
    tz::data::WorkTables::attach(db, workFile);
    return db;
}

void enrol(const QSqlDatabase& db, const QString& numero, const QString& grupo, const QString& estado) {
    // The course is the group's first two characters: group "3ESOB" is stored with curso "3E".
    tz::db::run(db, QStringLiteral("INSERT INTO historia VALUES (?, ?, ?, ?, ?)"),
                {numero, kAbsenceYear, grupo.left(2), grupo, estado});
}

} // namespace tz::test
