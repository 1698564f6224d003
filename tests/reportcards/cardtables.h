#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace tz::test {

inline const QString kCardYear = QStringLiteral("2026/2027");

// An in-memory school database with the tables a report card reads, empty, and the reference
// catalogues (religion, idiomas, optativa, lprovinc...) filled as shipped.
QSqlDatabase cardTables(const QString& connection);

// A row of `table` from column/value pairs.
void insertRow(const QSqlDatabase& db, const QString& table, const QVariantMap& values);

// A student with an enrolment of the school year in `course` and `group`; `values` add or replace
// columns of the `alumnos` and `historia` rows ("h.reli", "a.nom_pad").
void addCardStudent(const QSqlDatabase& db, const QString& numero, const QString& ape1, const QString& ape2,
                    const QString& nomb, const QString& course, const QString& group,
                    const QVariantMap& values = {});

// The student's `eval` row of the school year, course and evaluation.
void setCardEval(const QSqlDatabase& db, const QString& numero, const QString& course, const QString& nEval,
                 const QVariantMap& values);

} // namespace tz::test
