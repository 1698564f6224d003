#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/common/unsentwork.h"
#include "evaluation/other/competences/competencefile.h"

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

// The education law of a course in a school year, as the competence grades depend on it: law "5"
// grades seven competences in `vdrcompete5`, laws "4" and "6" eight in `vdrcompete4`; other laws
// have no competence table.
struct CompetenceLaw {
    QString code;

    static CompetenceLaw of(const QString& curso, const QString& startYear);
    int competences() const;
    QString table() const; // empty when the law has none
    bool hasTable() const { return competences() > 0; }
    // The grades written in red: "0" to "4" under law "6", none under the others.
    QStringList failing() const;
};

// One grade of the scale of a stage and law, in its order: `expresion` is what a grade stores.
struct ScaleRow {
    QString expresion;
    QString descripcion;
};
// The rows in use of the scale (`vdrcompetecala`) of the stage ("P", "S") and law, by `orden`.
QList<ScaleRow> escala(const QSqlDatabase& db, const QString& etapa, const QString& ley);
// The window has this many scale buttons: the first rows of the scale get one each.
inline constexpr int kScaleButtons = 11;
QStringList scaleButtonCaptions(const QList<ScaleRow>& scale);

// The names of the competences of the stage and law (`vdrcompetelit`), by key.
struct CompetenceName {
    QString clave;
    QString deno;
};
QList<CompetenceName> competenceNames(const QSqlDatabase& db, const QString& etapa, const QString& ley);

// Whether the group holds students of more than one course in the school year ("2026/2027"), or
// none: the teacher then chooses the course.
bool grupomixto(const QSqlDatabase& db, const QString& grupo, const QString& schoolYear);
// The primary courses ("P1" to "P6") that have students in the school year.
QStringList primaryCoursesWithStudents(const QSqlDatabase& db, const QString& schoolYear);

// A student of the group and course: number and "ape1 ape2, nomb".
struct CompetenceStudent {
    QString numero;
    QString alumno;
};
// The active and finished students (estado "A" or "F") of the group and course in the school year, by
// name.
QList<CompetenceStudent> competenceStudents(const QSqlDatabase& db, const QString& schoolYear,
                                            const QString& grupo, const QString& curso);

// The key-competence grades of one group, course and evaluation while the window holds them: one grid
// row per student (key `numero`, name `alumno`, the grades in `c1` to `c8`, written by the scale
// and clear buttons only), filled from the law's table, written back into it and into the
// competence file. What a save writes into the table is first recorded as unsent (UnsentWork of the
// file, in the work database) until a file holding it reaches the server: every load and every merge
// of another teacher's copy leaves it as this teacher gave it. `db` has the work database attached. The
// grid model belongs to the caller.
class CompetenceGrades {
public:
    static inline const QString kNumero = QStringLiteral("numero");
    static inline const QString kAlumno = QStringLiteral("alumno");
    // "c1" to "c8".
    static QString field(int competence);

    CompetenceGrades(QSqlDatabase db, tz::evaluation::GradeGridModel& grid);

    // Gives the grid its columns for the law and one row per student, without grades.
    void build(const tz::evaluation::GroupSelection& selection, const CompetenceLaw& law,
               const QList<CompetenceStudent>& students);
    const tz::evaluation::GroupSelection& selection() const { return m_selection; }
    const CompetenceLaw& law() const { return m_law; }
    // The competence fields of the law, "c1" to "c7" or "c8".
    QStringList fields() const;

    // Stores the lines of a downloaded file that belong to the selection (CompetenceFile::ofSelection)
    // in the law's table: such a line decides every competence of its student, an empty value erasing
    // the stored one, except the grades not sent from here, which are stored again as they were given.
    // Returns how many of those there are.
    int actualizacalificaciones(const CompetenceFile::Read& file) const;
    // Stores the grades not sent from here in the table again (after a restart the table comes from the
    // school's data without them); returns how many.
    int restoreUnsent() const;
    // The grades not sent yet.
    int unsentGrades() const;
    // Fills the grid rows with the grades the table holds for them.
    void cargarvalores();
    // Writes every grid row into the law's table.
    void writeTable() const;
    // The file's lines: one per grid row, in grid order.
    QList<CompetenceLine> fileLines() const;

    // The steps of the shared save on `channel`'s local file. A server copy that another teacher
    // sent meanwhile is stored in the table, and every grade this teacher neither changed since the
    // load or the last save nor left unsent takes its value; lines of other selections, of students not
    // in the grid and lines the reader cannot take are carried on in the file sent. Once sent, the
    // grid's grades are no longer unsent.
    tz::evaluation::ExchangeSave::Steps saveSteps(tz::evaluation::ExchangeChannel& channel,
                                                  std::function<void(const QString&)> addLine);

private:
    void store(const QString& numero, const QVariantMap& values) const;

    QSqlDatabase m_db;
    tz::evaluation::GradeGridModel& m_grid;
    tz::evaluation::GroupSelection m_selection;
    CompetenceLaw m_law;
    std::optional<tz::evaluation::UnsentWork> m_unsent;
};

} // namespace tz::competences
