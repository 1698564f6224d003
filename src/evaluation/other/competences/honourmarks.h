#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/common/unsentwork.h"
#include "evaluation/other/competences/honoursfile.h"

#include <functional>
#include <optional>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::evaluation {
class ExchangeChannel;
class GradeGridModel;
} // namespace tz::evaluation

namespace tz::competences {

// A year-6 student of the group: number, "ape1 ape2, nomb" and the name of the religion option.
struct HonoursStudent {
    QString numero;
    QString alu;
    QString relite;
};
// The students of the group in course "P6" of the school year ("2026/2027") who have not left it
// (estado neither "T" nor "O"), by name. A student whose religion option has no name is listed with
// an empty one.
QList<HonoursStudent> honoursStudents(const QSqlDatabase& db, const QString& schoolYear,
                                      const QString& grupo);

// The honours marks of a year-6 group while the honours window holds them: one grid row per student
// (key `numero`, name `ALU`, the religion name `Relite`, then one column per area holding "MH" or
// nothing), merged from the group's honours file and written back into it. No table keeps them: what a
// save writes is recorded as unsent (UnsentWork of the file, in the work database) until a file
// holding it reaches the server, and every load puts it back into the grid. `db` has the work
// database attached. The grid model belongs to the caller.
class HonourMarks {
public:
    static inline const QString kNumero = QStringLiteral("numero");
    static inline const QString kAlu = QStringLiteral("ALU");
    static inline const QString kRelite = QStringLiteral("Relite");
    static inline const QString kHonour = QStringLiteral("MH");
    // The area columns as the grid shows them: CN, CS, EA, EF, ID1, ID2, LC, MA, RE, VAL.
    static const QStringList& gridAreas();
    // The areas the file carries from this grid, in the file's order (all but LCA).
    static const QStringList& fileAreas();

    HonourMarks(QSqlDatabase db, tz::evaluation::GradeGridModel& grid);

    // Gives the grid its columns and one row per student of the group, without marks. Only `Relite`
    // and `VAL` take typing; `VAL` takes "MH" or nothing.
    void build(const QString& startYear, const QString& grupo, const QList<HonoursStudent>& students);

    // Takes the marks of a file into the grid by student number; lines of another school year and of
    // students the grid does not list are left out (a save carries them on). With `keepOwnEdits`
    // (another teacher's copy merged while saving) a mark the teacher changed since the last load or
    // save, or left unsent, stays, and every other one takes the file's, empty when the file has no
    // line for the student.
    void actualizamenciones(const HonoursFile::Read& file, bool keepOwnEdits);
    // Puts the marks not sent from here back into the grid; returns how many.
    int restoreUnsent();
    // The marks not sent yet.
    int unsentMarks() const;

    // The file's lines: one per student with at least one mark, in grid order; LCA stays empty.
    QList<HonoursLine> fileLines() const;

    // The steps of the shared save on `channel`'s local file.
    tz::evaluation::ExchangeSave::Steps saveSteps(tz::evaluation::ExchangeChannel& channel,
                                                  std::function<void(const QString&)> addLine,
                                                  std::function<bool()> confirmEmpty);

private:
    bool ofSelection(const HonoursLine& line) const;

    QSqlDatabase m_db;
    tz::evaluation::GradeGridModel& m_grid;
    QString m_startYear;
    std::optional<tz::evaluation::UnsentWork> m_unsent;
};

} // namespace tz::competences
