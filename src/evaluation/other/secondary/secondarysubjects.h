#pragma once

#include "evaluation/common/gradegridmodel.h"

#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tz::evaluation::secondary {

// What a lower-secondary subject item ("S1A-MAT": group, "-", the timetable's subject key) stands for
// in the subject window: the subject code that names its exchange file, the grid columns that show it
// and their upper title. Items of no known subject keep their two letters and show no column.
struct Subject {
    QString group;   // "S1A"
    QString key;     // "MAT"
    QString code;    // "MA"
    QString grade;   // grid field of the grade ("a13c"); empty when none
    QString measure; // grid field of the measure ("a13m"); empty when none
    QString title;   // upper title of the two columns ("Matemáticas")
    // The promotion item ("PR" or "TU") at evaluation "F" or "R": the column `promo` alone, code "PR".
    bool promotion = false;
};
Subject materia(const QString& item, const QString& evaluation);

// Whether the student of a grid row does not take the item's subject (the window shows the row grey):
// values taken as "**"; a religion key whose religion is not the student's, when the row holds a
// religion grade; the free-configuration subject of the second foreign language ("FR2") for a student
// without that option (`opta1` "02"), and any other of those subjects for a student with it.
bool noCursa(const Subject& subject, const QHash<QString, QString>& values);

// The religion code (`historia.reli`) of a subject key: "REC" "01", "REV" "02", "ROR" "03", "RIS"
// "04", "RJU" "05", "VAL" "16", "MAE" "17"; empty for any other key.
QString materiaAReligion(const QString& key);

// A grade as a number for the extraordinary evaluation: its value when it is a whole number, else
// 100 ("**", "IN", "NP" and any other text count as passed).
int traduceNota(const QString& nota);

// The fifteen subject codes of a secondary group, in the order the all-subjects fetch takes them.
const QStringList& codigosAreas();

// Where a subject code's grade and measure live: the `eval` columns that the merge writes and the
// grid fields that the fill shows them in. The grid shows them only in `course` when it is set;
// "RE" and "VA" share `reo`/`rem`, and the student's religion code says which of the two a row holds.
struct SubjectColumns {
    QString code;
    QString evalGrade, evalMeasure;
    QString gridGrade, gridMeasure;
    QString course;        // "S1", "S2", or empty for both
    QStringList religions; // "RE", "VA": the `historia.reli` codes that take it
};
// The columns of the subject codes that have some; "PR" has none (it goes to `esopromo`).
const QList<SubjectColumns>& subjectColumns();
std::optional<SubjectColumns> columnsOf(const QString& code);

// The law of a school year and course: "5" after 2015, "4" before; in 2015/2016 "5" for "S1" and "4"
// for "S2". `anno` is the school year ("2026/2027").
QString leyCurso(const QString& anno, const QString& curso);

// Which grade bar a course and school year use: the numeric one ("1" to "10", "NP") up to 2021/2022 in
// "S1" and 2022/2023 in "S2", the word one ("IN" to "SB") after. Empty course: neither.
enum class GradeBar { None, Numeric, Words };
GradeBar barras(const QString& anno, const QString& curso);

// The grid of the subject window: the student number and name, the grade and measure pairs `a10` to
// `a19` and `a30`, and `promo`. Grades "NP" and "1" to "4" show in red.
QList<GridColumn> columns();
// The grade and measure fields, in grid order.
const QStringList& gradeFields();
const QStringList& measureFields();

// What the subject listing prints for a subject code: the grid fields of the grade and the measure
// (empty when none) and the subject's title; a code of no row prints nothing.
struct ListingSubject {
    QString grade;
    QString measure;
    QString title;
};
ListingSubject listingSubject(const QString& code);

} // namespace tz::evaluation::secondary
