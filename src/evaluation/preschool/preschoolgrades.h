#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolgradefile.h"

#include <functional>
#include <QSqlDatabase>

namespace tz::evaluation {
class ExchangeChannel;
class GradeGridModel;
} // namespace tz::evaluation

namespace tz::preschool {

// The grades of one pre-school group, course and evaluation while the grade window holds them: one
// grid row per student and ability (the grid's key is "numero|tipo|codihabi", its one editable
// column `nota`), merged from the group's exchange file, written into `vdrinfevaluacion` and back into
// the file. The grid model belongs to the caller.
class PreschoolGrades {
public:
    // The fields of a grid row.
    static inline const QString kNumero = QStringLiteral("numero");
    static inline const QString kTipohabi = QStringLiteral("tipohabi");
    static inline const QString kCodihabi = QStringLiteral("codihabi");
    static inline const QString kHabi = QStringLiteral("habi");
    static inline const QString kHabicort = QStringLiteral("habicort");
    static inline const QString kOrden = QStringLiteral("orden");
    static inline const QString kCurso = QStringLiteral("curso");
    static inline const QString kNota = QStringLiteral("nota");

    PreschoolGrades(QSqlDatabase db, tz::evaluation::GradeGridModel& grid);

    // Sets the grid's columns ("Área", "Ítem a evaluar", "Nota"; only `nota` editable).
    void setUpColumns();

    // Empties the grid and gives it one row per student and ability of the selection, without
    // grades, ordered by ability and then student number.
    void build(const tz::evaluation::GroupSelection& selection, const QList<Student>& students,
               const QList<Ability>& abilities);
    const tz::evaluation::GroupSelection& selection() const { return m_selection; }

    static QString keyOf(const QString& numero, const QString& tipohabi, const QString& codihabi);

    // Takes the grades of a file into the grid: a line sets the grade of the row of its student, type
    // and ability (an empty grade empties it). With `keepOwnEdits` (another teacher's copy merged
    // while saving) a row the teacher edited since the last load or save keeps its grade, and every
    // other row takes the file's, empty when the file has no line for it. Returns the file's lines
    // that match no row, as they stand: students not in the group's list, abilities not offered.
    QList<QByteArray> merge(const PreschoolGradeFile::Read& file, bool keepOwnEdits);

    // The file's lines: one per graded row, in grid order.
    QList<PreschoolGradeLine> fileLines() const;
    // Writes the grid's grades into `vdrinfevaluacion`: a graded row is stored (inserted or updated),
    // an ungraded one removes the grade stored for it, so the table says what the file says.
    void writeTable() const;

    // The steps of the shared save for this grid on `channel`'s local file.
    tz::evaluation::ExchangeSave::Steps saveSteps(tz::evaluation::ExchangeChannel& channel,
                                                  std::function<void(const QString&)> addLine,
                                                  std::function<bool()> confirmEmpty);

private:
    QSqlDatabase m_db;
    tz::evaluation::GradeGridModel& m_grid;
    tz::evaluation::GroupSelection m_selection;
};

} // namespace tz::preschool
