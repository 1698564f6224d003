#pragma once

#include "evaluation/common/groupgradefile.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace tz::test {

inline const QString kCentre = QStringLiteral("99000001");
inline const QString kYear = QStringLiteral("2023/2024");

inline tz::evaluation::GroupSelection selectionP3A(const QString& nEval) {
    return {kYear, QStringLiteral("P3A"), QStringLiteral("P3"), nEval};
}

// An in-memory school database with empty `eval` and `historia` tables in their delivered layout.
QSqlDatabase gradeTables(const QString& connection);

// A `historia` row of the school year in group P3A, course P3.
void addStudent(const QSqlDatabase& db, const QString& numero, const QString& estado = QStringLiteral("A"),
                const QString& promo = {}, const QString& grupo = QStringLiteral("P3A"));

// Sets columns of the student's `eval` row of the school year, course P3 and evaluation `nEval`
// (creating it with the centre and stage).
void setEval(const QSqlDatabase& db, const QString& numero, const QString& nEval, const QVariantMap& values);

// One column of a row, with NULL read as empty.
QString evalValue(const QSqlDatabase& db, const QString& numero, const QString& nEval, const QString& column);
QString promotionOf(const QSqlDatabase& db, const QString& numero);

// Every `eval` row as text lines ("numero|anno|curso|n_eval|col=value...") of the given columns,
// NULL and empty alike, in key order.
QStringList evalDump(const QSqlDatabase& db, const QStringList& columns);

} // namespace tz::test
