#pragma once

#include "individualevaluation.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::individualeval {

// The consultation of one student's individualised evaluations: the students enrolled in the
// level's course since the evaluation exists, their enrolments in it and the rows stored for them,
// and the year-6 writes of the global grade and of the partial results.

enum class Origin { Current, Former }; // `alumnos` or `halumnos`

struct ListedStudent {
    QString alu; // "ape1 ape2, nomb"
    QString numero;
};

struct LevelEnrolment {
    QString anno;   // "2025/2026"
    QString codigo; // the centre code of the enrolment
    QString curso;
};

struct StoredResult {
    QString ano1; // the enrolment's school year
    QString ano2; // the stored row's start year
    QString codigo;
    QDate fecha;
    QString cuali;                 // year 3
    QString cali, cmat, clen, cct; // year 6
};

// Each student listed once, by name, with an enrolment in the level's course that started in the
// level's first year or later, whatever its state. Throws tz::db::DbError.
QList<ListedStudent> listStudents(const QSqlDatabase& db, Level level, Origin origin);

// The students whose name, as listed, starts with `typed` (case aside); all of them when it is
// empty. The typed text is a value compared with each name, never part of a filter expression.
QList<ListedStudent> matching(const QList<ListedStudent>& students, const QString& typed);

// The student's enrolments in the level's course since its first year, by school year.
QList<LevelEnrolment> enrolments(const QSqlDatabase& db, Level level, const QString& numero);

// Every stored row of the student joined with each enrolment of the same school year, by year.
QList<StoredResult> storedResults(const QSqlDatabase& db, Level level, const QString& numero);

// The centre test of the year-6 commands on an enrolment.
enum class CentreCheck { NoCode, OtherRegion, InRegion };
// The two-digit province codes of the region.
const QStringList& regionProvinces();
// `ownCentre`: this school's code, which is in the region whatever its digits (test and demo
// centres carry codes of no province).
CentreCheck checkCentre(const QString& codigo, const QString& ownCentre);
// The refusal of a failed check; empty for InRegion.
QString refusal(CentreCheck check);

// Whether the level's table holds the student's row of the school year's start year.
bool hasStoredRow(const QSqlDatabase& db, Level level, const QString& schoolYear, const QString& numero);

// The first missing item of a global grade save, in the order grade, date, school year; empty when
// nothing is missing.
QString globalRefusal(const QString& grade, const QDate& date, const QString& schoolYear);
// The same for the partial results (date, school year), and a partial result that is not a whole
// value ("9," half typed).
QString partialRefusal(const QDate& date, const QString& schoolYear, const QStringList& partials);

// Stores the year-6 global grade and record date of the student's row of the school year (updated
// or inserted).
void saveGlobal(const QSqlDatabase& db, const QString& numero, const QString& schoolYear,
                const QString& grade, const QDate& date);
// Stores the three partial results (mathematical, linguistic, science and technology; empty ones
// allowed) and the record date.
void savePartials(const QSqlDatabase& db, const QString& numero, const QString& schoolYear,
                  const QString& cmat, const QString& clen, const QString& cct, const QDate& date);

} // namespace tz::individualeval
