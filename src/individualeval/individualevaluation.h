#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tz::individualeval {

// The individualised evaluation that the students of the third and of the sixth primary year sit:
// its school years, its result words and the tables that keep its results per student and year.

enum class Level { Third, Sixth };

// "3" or "6".
QString levelDigit(Level level);
// "P3" or "P6".
QString courseOf(Level level);
// The school table of the level's results: "evaindi3" or "evaindi6".
QString tableOf(Level level);
// The column of the level's result: "cuali" (a word) for year 3, "cali" (a grade) for year 6.
QString resultColumn(Level level);

// Whether the evaluation was held in the school year ("2014/2015"): its start year compares with
// "2014" as text, the same for both levels.
bool heldIn(const QString& schoolYear);
QString notHeldMessage();

// The first start year of the level: 2014 for year 3, 2015 for year 6.
int firstStartYear(Level level);
// The school years from the level's first one up to the current one, oldest first ("2014/2015"...);
// empty when the current one is older than the first.
QStringList schoolYears(Level level, const QString& currentSchoolYear);

// The result words of year 3 by their button: "IN" -> "INSUFICIENTE" and so on.
struct ResultWord {
    QString button;
    QString word;
};
const QList<ResultWord>& resultWords();

// The year-6 grades "0" to "10".
QStringList globalGrades();
// Grades drawn in red: "0" to "4".
QStringList failingGrades();

// What the user is told in every window that writes these tables: nothing sends them.
QString stayOnThisComputer();

// Typing rules of the year-6 fields, key by key: whether `key` may follow `text`.
// Global grade: a digit first; after "1" only "0"; nothing more. Values "0" to "10".
bool acceptsGlobalKey(const QString& text, QChar key);
// Partial result: digits and ","; no "," first; after "1" only "," or "0"; after any other single
// character only ","; nothing after "10", never a second ",", no "0" after "0,", at most three
// characters. Values: a whole 0 to 10, or one digit, "," and one decimal digit, but not "0,0".
bool acceptsPartialKey(const QString& text, QChar key);
// Whether `text` can be typed whole under the rules (every prefix of a value can).
bool typedGlobal(const QString& text);
bool typedPartial(const QString& text);
// Complete values.
bool isGlobalGrade(const QString& text);
bool isPartialResult(const QString& text);

// A date stored in the tables ("yyyy-MM-dd"), or null for an empty or unset one.
QVariant storedDate(const QDate& date);
QDate dateOf(const QVariant& stored);

} // namespace tz::individualeval
