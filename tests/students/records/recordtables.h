#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace tz::test {

inline const QString kRecordsYear = QStringLiteral("2026/2027");

// A small school in memory: the tables the student windows read, the reference tables, and the rows
// each test adds with the helpers below.
QSqlDatabase recordTables(const QString& connection);

// A current student (`alumnos`) with the given fields besides `numero`.
void addStudent(const QSqlDatabase& db, const QString& numero, const QVariantMap& fields);
// An enrolment (`historia`) of the school year unless `fields` says another `anno`.
void enrol(const QSqlDatabase& db, const QString& numero, const QString& grupo,
           const QVariantMap& fields = {});
// A former student (`halumnos`).
void addFormer(const QSqlDatabase& db, const QString& numero, const QVariantMap& fields);
// Any row of any table.
void insert(const QSqlDatabase& db, const QString& table, const QVariantMap& fields);

} // namespace tz::test
