#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tz::test {

inline const QString kAbsenceYear = QStringLiteral("2026/2027");
inline const QString kAbsenceCentre = QStringLiteral("99000001");

// An in-memory school database with `historia` (numero, anno, grupo, estado) and the work database
// attached from `workFile`.
QSqlDatabase absenceTables(const QString& connection, const QString& workFile);
void enrol(const QSqlDatabase& db, const QString& numero, const QString& grupo,
           const QString& estado = QStringLiteral("A"));

} // namespace tz::test
