#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/common/unsentwork.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolgradefile.h"

#include <functional>
#include <optional>
#include <QSqlDatabase>

namespace tz::evaluation {
class ExchangeChannel;
class GradeGridModel;
} // namespace tz::evaluation

namespace tz::preschool {

// The grades of one pre-school group, course and evaluation while the grade window holds them: one
// grid row per student and ability (the grid's key is "numero|tipo|codihabi", its one editable
// column `nota`), merged from the group's exchange file, written into `vdrinfevaluacion` and back into
// the file. What a save writes is recorded as unsent (UnsentWork of the file, in the work database)
// until a file holding it reaches the server, and every load puts it back into the grid. `db` has the
// work database attached. The grid model belongs to the caller.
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

    // Takes the grades of a file into the grid: a line of the selection's start year, course, group and
    // evaluation sets the grade of the row of its student, type and ability (an empty grade empties
    // it). With `keepOwnEdits` (another teacher's copy merged while saving) a row the teacher edited
    // since the last load or save, or left unsent, keeps its grade, and every other row takes the
    // file's, empty when the file has no line for it. Returns the file's lines that match no row, as
    // they stand: other selections, students not in the group's list, abilities not offered.
    QList<QByteArray> merge(const PreschoolGradeFile::Read& file, bool keepOwnEdits);
    // Puts the grades not sent from here back into the grid; returns how many.
    int restoreUnsent();
    // The grades not sent yet.
    int unsentGrades() const;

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
    bool ofSelection(const PreschoolGradeLine& line) const;

    QSqlDatabase m_db;
    tz::evaluation::GradeGridModel& m_grid;
    tz::evaluation::GroupSelection m_selection;
    std::optional<tz::evaluation::UnsentWork> m_unsent;
};

} // namespace tz::preschool
