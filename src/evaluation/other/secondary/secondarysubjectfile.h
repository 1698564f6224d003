#pragma once

#include "evaluation/common/groupselection.h"

#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::evaluation::secondary {

// The file of one lower-secondary subject of a group's evaluation, as the subject teacher sends it:
// one line per student, its values by position (1 centre, 2 student, 3 stage, 4 school year, 5 course,
// 6 evaluation, 7 evaluation date "dd/mm/yyyy", 10 the subject's grade, or the promotion decision in
// the "PR" file, 11 its measure). Positions 8, 9 and those after 11 are not read; a line may stop after
// its measure, and one that stops before it is incomplete and not taken.
class SubjectFile {
public:
    // "<4-digit year><group><evaluation><course><code>.csv", e.g. "2026S1A1S1MA.csv". Throws tz::Error
    // when a part is not valid.
    static QString archivoNotasArea(const GroupSelection& selection, const QString& code);

    struct Contents {
        QList<QStringList> lines; // each with at least 11 values
        int unreadable = 0;       // lines with fewer than 11 values or more than 54, without a student,
                                  // year, course or evaluation, with a value too wide, a bad date or
                                  // over 4096 characters
    };
    static Contents parse(QByteArrayView bytes);
    // Throws tz::Error naming the file when it cannot be read or is too large for an exchange file.
    static Contents read(const QString& path);

    struct MergeResult {
        int merged = 0;
        int inserted = 0;   // `eval` rows the tables did not hold yet
        int promotions = 0; // decisions stored in `esopromo`
        int skipped = 0;    // unreadable lines, and lines of another school year, course, evaluation or group
    };
    // `actualizanotas`: every line of the selection's school year, course and evaluation, of a student of
    // its group (selectionStudents), goes into the student's `eval` row (inserted when missing): centre,
    // stage and date, and the grade and measure of the subject code's columns; "RE" and "VA" only for a
    // student whose religion code takes them. The "PR" file writes no subject column; its decision goes to
    // the student's `esopromo` row of the selection's course: `ordinaria` at evaluation "F", `extraordinaria`
    // at "R". Rows of finalised students are written too: the file decides. One transaction: a database error
    // leaves the tables as they were and throws.
    static MergeResult actualizanotas(const QSqlDatabase& db, const GroupSelection& selection,
                                      const QString& code, const Contents& contents);
};

} // namespace tz::evaluation::secondary
