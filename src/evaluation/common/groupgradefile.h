#pragma once

#include "evaluation/common/groupselection.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace tz::evaluation {

// The group grade file `archivoNotasGrupo`: one group's evaluation travelling between the teachers'
// computers, one line per `eval` row in the table's column order (54 values: `codigo` to `o3m`, the
// promotion decision, the three observation texts, the absences and the late arrivals). The tutor
// grade window writes the promotion from `historia.promo`; the observations window the row's own
// `dec_prm`. Only students whose `historia` row in the group has `estado` "A" travel, and only rows
// that hold data.
class GroupGradeFile {
public:
    static constexpr int kFields = 54;

    // Who writes and merges: the tutor grade window (promotion from and to `historia`) or the
    // observations window (the `eval` row alone).
    enum class Variant { Tutor, Observations };

    // The field names in file order (field 28 is declared "LE20", the `le2o` column).
    static const QStringList& fieldNames();

    // "<4-digit year><group><evaluation><course>.csv", e.g. "2023P3A1P3.csv". Throws tz::Error when
    // a part is not valid.
    static QString archivoNotasGrupo(const GroupSelection& selection);

    // The rows written, in student number order.
    static QSqlQuery rows(const QSqlDatabase& db, const GroupSelection& selection, Variant variant);
    // Writes the file of the selection at `path`, replacing it atomically; returns its lines.
    static int write(const QSqlDatabase& db, const GroupSelection& selection, Variant variant,
                     const QString& path);

    // One line that can be merged: its 54 values, and its bytes as they stood in the file (without
    // the line end).
    struct Line {
        QStringList values;
        QByteArray bytes;
    };
    // The lines of a file that can be merged, and those that could not, as they stood: a line with
    // another number of fields, longer than 4096 characters, without a student, school year, course
    // or evaluation, with a value wider than its column or with an evaluation date that is not
    // "dd/mm/yyyy" is skipped whole.
    struct Contents {
        QList<Line> lines;
        QList<QByteArray> skipped;
    };
    static Contents parse(QByteArrayView bytes);
    // Throws tz::Error naming the file when it cannot be read or is larger than an exchange file may be
    // (kMaxExchangeFileBytes), before reading it whole.
    static Contents read(const QString& path);

    // The lines of `contents` that belong to the selection's file: those of its school year, course
    // and evaluation whose student has a `historia` row of that school year in the selection's group
    // and course. The others join the skipped lines.
    static Contents ofSelection(const QSqlDatabase& db, const GroupSelection& selection, Contents contents);

    struct MergeResult {
        int merged = 0;     // lines merged into `eval`
        int inserted = 0;   // of those, rows that `eval` did not hold yet
        int promotions = 0; // `historia` rows whose promotion was set
        int skipped = 0;    // lines of the file not merged: unreadable, or of another selection
    };
    // `actualizanotas`: every line of the selection (ofSelection) into its `eval` row (found by
    // student, school year, course and evaluation, inserted when missing): the centre, stage,
    // evaluation date and the 38 grade, measure and observation columns, empty values included. With
    // Variant::Tutor a line of evaluation "F" also sets the promotion of the student's `historia` row
    // in the group (no row is created); with Variant::Observations the promotion goes into the row's
    // `dec_prm`, which that variant writes back, so that it never sends the tutor's decisions empty. A line
    // of another group, course, evaluation or school year changes nothing: the file is one group's, and the
    // other rows belong to other files. One transaction: a database error leaves the tables as they were and
    // throws.
    static MergeResult actualizanotas(const QSqlDatabase& db, const GroupSelection& selection,
                                      const Contents& contents, Variant variant);
};

} // namespace tz::evaluation
