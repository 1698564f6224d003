#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/common/unsentwork.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::evaluation {
class ExchangeChannel;
class GradeGridModel;
} // namespace tz::evaluation

namespace tz::preschool {

struct Student;

// One line of a pre-school observation file: up to four observation codes of one student.
struct PreschoolObservationLine {
    QString numero;
    QString curso;
    QString grupo;
    QString anno; // the start year, "2026"
    QString eval;
    QStringList ob; // four codes, the empty ones last
    QString fj, fnj, retra;

    friend bool operator==(const PreschoolObservationLine&, const PreschoolObservationLine&) = default;
};

// The pre-school observation exchange file of a group, course and evaluation: one line per student
// with at least a first observation, twelve values (the exchange-file conventions of exchangetext.h).
class PreschoolObservationFile {
public:
    static constexpr int kWidths[12] = {7, 3, 4, 5, 2, 4, 4, 4, 4, 4, 4, 4};

    // The name of the group's grade file with "_O" before ".csv": "2026I5A1I5_O.csv".
    static QString archivoObservacionesInfantil(const tz::evaluation::GroupSelection& selection);

    struct Read {
        QList<PreschoolObservationLine> lines;
        QList<QByteArray> rawLines;
        QList<QByteArray> unread; // not twelve values, or a value wider than its width
    };
    static Read parse(QByteArrayView bytes);
    static Read read(const QString& path);
    // The absences and late arrivals are always written empty: this file only carries observations.
    static QByteArray text(const QList<PreschoolObservationLine>& lines);
};

// The observations of one pre-school group, course and evaluation while the observations window
// holds them: one grid row per student (key `numero`), the codes in `ob1` to `ob4` filled from the
// first one up. No table keeps them: what a save writes is recorded as unsent (UnsentWork of the
// file, in the work database), the student's four codes together, until a file holding them reaches
// the server, and every load puts it back into the grid. `db` has the work database attached.
class PreschoolObservations {
public:
    static const QStringList& fields(); // "ob1" to "ob4"

    PreschoolObservations(QSqlDatabase db, tz::evaluation::GradeGridModel& grid);

    // Columns "Alumnado" and "1ª" to "4ª".
    void setUpColumns();
    // One row per student, without observations.
    void build(const tz::evaluation::GroupSelection& selection, const QList<Student>& students);
    const tz::evaluation::GroupSelection& selection() const { return m_selection; }

    // Gives the student of `row` the codes, in order, and empties the remaining places. False, and
    // nothing changes, for none or more than four.
    bool assign(int row, const QStringList& codes);
    // Removes the observation at `place` (1 to 4); those after it move up and the fourth empties.
    void remove(int row, int place);

    // Takes a file's observations into the grid: a line sets the codes (and absences) of the row of
    // its student when its course, group, year and evaluation are those of the grid. With
    // `keepOwnEdits` a row the teacher changed, or left unsent, keeps its codes and every other row
    // takes the file's, none when the file has no line for it. Returns the lines that match no row.
    QList<QByteArray> merge(const PreschoolObservationFile::Read& file, bool keepOwnEdits);
    // Puts the codes not sent from here back into the grid; returns how many students have some.
    int restoreUnsent();
    // The students whose codes are not sent yet.
    int unsentStudents() const;
    QList<PreschoolObservationLine> fileLines() const;

    tz::evaluation::ExchangeSave::Steps saveSteps(tz::evaluation::ExchangeChannel& channel,
                                                  std::function<void(const QString&)> addLine,
                                                  std::function<bool()> confirmEmpty);

private:
    bool matches(const PreschoolObservationLine& line) const;

    QSqlDatabase m_db;
    tz::evaluation::GradeGridModel& m_grid;
    tz::evaluation::GroupSelection m_selection;
    std::optional<tz::evaluation::UnsentWork> m_unsent;
};

} // namespace tz::preschool
