#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/other/competences/honoursfile.h"

#include <functional>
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
// nothing), merged from the group's honours file and written back into it. No table keeps them: the
// file on the server is their only store. The grid model belongs to the caller.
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

    explicit HonourMarks(tz::evaluation::GradeGridModel& grid);

    // Gives the grid its columns and one row per student, without marks. Only `Relite` and `VAL`
    // take typing; `VAL` takes "MH" or nothing.
    void build(const QString& startYear, const QList<HonoursStudent>& students);

    // Takes the marks of a file into the grid by student number; lines of students the grid does not
    // list are left out. With `keepOwnEdits` (another teacher's copy merged while saving) a mark the
    // teacher changed since the last load or save stays, and every other one takes the file's, empty
    // when the file has no line for the student.
    void actualizamenciones(const HonoursFile::Read& file, bool keepOwnEdits);

    // The file's lines: one per student with at least one mark, in grid order; LCA stays empty.
    QList<HonoursLine> fileLines() const;

    // The steps of the shared save on `channel`'s local file.
    tz::evaluation::ExchangeSave::Steps saveSteps(tz::evaluation::ExchangeChannel& channel,
                                                  std::function<void(const QString&)> addLine,
                                                  std::function<bool()> confirmEmpty);

private:
    tz::evaluation::GradeGridModel& m_grid;
    QString m_startYear;
};

} // namespace tz::competences
