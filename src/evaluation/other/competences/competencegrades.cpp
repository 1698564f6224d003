/*
 * Drives the grade grid of a group's key competences. The course's law sets how many competences
 * are graded, which local table holds them and which grades count as failing. Free functions query
 * the scale, the competence names and the students. CompetenceGrades ties together the grid, that
 * table, the exchange file and the unsent-work record; build must run first, because it sets the
 * selection, the law and the unsent record that every later method reads. A save runs the steps
 * that saveSteps returns.
 */
#include "competencegrades.h"

#include "data/rutinas.h"
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/gradegridmodel.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QSet>
#include <QSqlQuery>

namespace tz::competences {

using tz::db::run;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GridColumn;
using tz::evaluation::GridRow;

CompetenceLaw CompetenceLaw::of(const QString& curso, const QString& startYear) {
    return {rutinas::leyCurso(curso, startYear)};
}

int CompetenceLaw::competences() const {
    // Law 5 grades seven competences, laws 4 and 6 grade eight, and any other code grades none.
    if (code == u"5")
        return 7;
    if (code == u"4" || code == u"6")
        return 8;
    return 0;
}

QString CompetenceLaw::table() const {
    // Laws 4 and 6 share one table and law 5 has its own; an empty name stands for any other law.
    if (code == u"5")
        return QStringLiteral("vdrcompete5");
    if (code == u"4" || code == u"6")
        return QStringLiteral("vdrcompete4");
    return {};
}

QStringList CompetenceLaw::failing() const {
    // Only law 6 marks grades as failing, namely the expressions 0 to 4; the other laws mark none.
    if (code != u"6")
        return {};
    return {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4")};
}

QList<ScaleRow> escala(const QSqlDatabase& db, const QString& etapa, const QString& ley) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT expresion, descripcion FROM vdrcompetecala WHERE etapa = ? "
                                     "AND ley = ? AND utilizado = 'S' ORDER BY orden ASC"),
                      {etapa, ley});
    QList<ScaleRow> rows;
    // Expressions are trimmed so that they match the grades read from the file and the table,
    // which are trimmed too.
    while (q.next())
        rows.append({q.value(0).toString().trimmed(), q.value(1).toString()});
    return rows;
}

QStringList scaleButtonCaptions(const QList<ScaleRow>& scale) {
    QStringList captions;
    // first() needs a count no larger than the list, so the count is capped at the scale's size; a
    // shorter scale gives fewer captions.
    for (const ScaleRow& row : scale.first(std::min<qsizetype>(scale.size(), kScaleButtons)))
        captions.append(row.expresion);
    return captions;
}

QList<CompetenceName> competenceNames(const QSqlDatabase& db, const QString& etapa, const QString& ley) {
    QSqlQuery q = run(
        db,
        QStringLiteral("SELECT clave, deno FROM vdrcompetelit WHERE etapa = ? AND ley = ? ORDER BY clave"),
        {etapa, ley});
    QList<CompetenceName> names;
    while (q.next())
        names.append({q.value(0).toString(), q.value(1).toString()});
    return names;
}

bool grupomixto(const QSqlDatabase& db, const QString& grupo, const QString& schoolYear) {
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT DISTINCT curso, grupo FROM historia WHERE grupo = ? AND anno = ? "
                           "AND curso IS NOT NULL AND curso <> '' AND grupo IS NOT NULL AND "
                           "grupo <> '' AND coalesce(estado, '') NOT IN ('T', 'O')"),
            {grupo, schoolYear});
    int courses = 0;
    // Each distinct course of the group in that year adds one, leaving out students in state T or
    // O. The group counts as mixed unless exactly one course is found, so a group with no students
    // is mixed too.
    while (q.next())
        ++courses;
    return courses != 1;
}

QStringList primaryCoursesWithStudents(const QSqlDatabase& db, const QString& schoolYear) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT DISTINCT curso FROM historia WHERE anno = ? AND etapa = 'P' "
                                     "AND curso <> '' AND coalesce(estado, '') <> 'T' ORDER BY curso"),
                      {schoolYear});
    QStringList courses;
    while (q.next())
        courses.append(q.value(0).toString());
    return courses;
}

QList<CompetenceStudent> competenceStudents(const QSqlDatabase& db, const QString& schoolYear,
                                            const QString& grupo, const QString& curso) {
    // Each separator is added only when its part is non-empty: surnames A and B with name C give
    // "A B, C". Rows sort by that name in Spanish collation, then by number when names are equal.
    QSqlQuery q = run(
        db,
        QStringLiteral("SELECT a.numero, coalesce(a.ape1, '') || coalesce(' ' || nullif(a.ape2, ''), '') "
                       "|| coalesce(', ' || nullif(a.nomb, ''), '') AS alu FROM alumnos a JOIN historia h "
                       "ON a.numero = h.numero WHERE h.anno = ? AND h.grupo = ? AND h.curso = ? AND "
                       "h.estado IN ('A', 'F') ORDER BY alu COLLATE %1, a.numero")
            .arg(QLatin1String(tz::db::kSpanishCollation)),
        {schoolYear, grupo, curso});
    QList<CompetenceStudent> students;
    while (q.next())
        students.append({q.value(0).toString(), q.value(1).toString()});
    return students;
}

QString CompetenceGrades::field(int competence) {
    return QStringLiteral("c%1").arg(competence);
}

CompetenceGrades::CompetenceGrades(QSqlDatabase db, GradeGridModel& grid)
    : m_db(std::move(db)), m_grid(grid) {}

QStringList CompetenceGrades::fields() const {
    QStringList list;
    // Only the law's competences become fields, so under law 5 c8 is never read, stored or merged.
    for (int i = 1; i <= m_law.competences(); ++i)
        list.append(field(i));
    return list;
}

void CompetenceGrades::build(const tz::evaluation::GroupSelection& selection, const CompetenceLaw& law,
                             const QList<CompetenceStudent>& students) {
    if (!law.hasTable())
        throw Error(
            QStringLiteral("El curso %1 no tiene calificación de competencias en el curso académico %2.")
                .arg(selection.curso, selection.anno));
    m_selection = selection;
    m_law = law;
    // The unsent record is rebuilt on every build and keyed by this selection's file name, so one
    // group's entries never reach another.
    m_unsent.emplace(m_db, CompetenceFile::archivoCompetencias(selection));
    QList<GridColumn> columns{GridColumn::key(kNumero),
                              GridColumn::name(kAlumno, QStringLiteral("Alumnado"))};
    // All eight columns exist whatever the law, so the grid keeps the file's shape; a column
    // beyond the law's count is shown but cannot be edited.
    for (int i = 1; i <= CompetenceFile::kCompetences; ++i) {
        GridColumn column = GridColumn::text(field(i), QStringLiteral("C%1").arg(i));
        column.typed = false;
        column.failing = law.failing();
        column.editable = i <= law.competences();
        columns.append(column);
    }
    m_grid.setColumns(columns);
    QList<GridRow> rows;
    for (const CompetenceStudent& student : students)
        rows.append({student.numero, student.alumno, {{kNumero, student.numero}, {kAlumno, student.alumno}}});
    m_grid.setRows(rows, GradeGridModel::RowOrder::ByName);
}

void CompetenceGrades::store(const QString& numero, const QVariantMap& values) const {
    tz::db::upsert(m_db, m_law.table(),
                   {{QStringLiteral("numero"), numero},
                    {QStringLiteral("anno"), m_selection.anno.left(4)},
                    {QStringLiteral("curso"), m_selection.curso},
                    {QStringLiteral("eval"), m_selection.nEval}},
                   values);
}

// Within one transaction, the server lines of the selection are stored first and the unsent
// entries are written over them, so a teacher's unsent grade beats the server copy. Returns how
// many entries were put back.
int CompetenceGrades::actualizacalificaciones(const CompetenceFile::Read& file) const {
    const QStringList competences = fields();
    tz::db::Transaction transaction(m_db);
    for (const CompetenceLine& line : CompetenceFile::ofSelection(m_db, m_selection, file).lines) {
        QVariantMap values;
        for (int i = 0; i < competences.size(); ++i)
            values.insert(competences.at(i), line.grades.value(i));
        store(line.numero, values);
    }
    const int unsent = restoreUnsent();
    transaction.commit();
    return unsent;
}

int CompetenceGrades::restoreUnsent() const {
    const QStringList competences = fields();
    tz::db::Transaction transaction(m_db);
    int unsent = 0;
    for (const tz::evaluation::UnsentWork::Entry& entry : m_unsent->entries()) {
        // An entry for a field the law does not grade is skipped and not counted.
        if (!competences.contains(entry.field))
            continue;
        store(entry.key, {{entry.field, entry.value}});
        ++unsent;
    }
    transaction.commit();
    return unsent;
}

int CompetenceGrades::unsentGrades() const {
    // Counts every entry, including those that restoreUnsent skips; returns 0 before build.
    return m_unsent ? int(m_unsent->entries().size()) : 0;
}

void CompetenceGrades::cargarvalores() {
    const QStringList competences = fields();
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        // One query runs per grid row. The column list comes from fields(), so it names only
        // graded competences.
        QSqlQuery q =
            run(m_db,
                QStringLiteral("SELECT %1 FROM %2 WHERE numero = ? AND anno = ? AND curso = ? AND "
                               "eval = ?")
                    .arg(competences.join(QStringLiteral(", ")), m_law.table()),
                {m_grid.rowAt(row).key, m_selection.anno.left(4), m_selection.curso, m_selection.nEval});
        while (q.next()) {
            for (int i = 0; i < competences.size(); ++i) {
                const QString grade = q.value(i).toString().trimmed();
                // An empty grade leaves the cell as it is rather than storing an empty value.
                if (!grade.isEmpty())
                    m_grid.setStoredValue(row, competences.at(i), grade);
            }
        }
    }
}

void CompetenceGrades::writeTable() const {
    const QStringList competences = fields();
    // The transaction is committed only after every row has been written.
    tz::db::Transaction transaction(m_db);
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        QVariantMap values;
        for (const QString& competence : competences)
            values.insert(competence, m_grid.value(row, competence));
        tz::db::upsert(m_db, m_law.table(),
                       {{QStringLiteral("numero"), m_grid.rowAt(row).key},
                        {QStringLiteral("anno"), m_selection.anno.left(4)},
                        {QStringLiteral("curso"), m_selection.curso},
                        {QStringLiteral("eval"), m_selection.nEval}},
                       values);
    }
    transaction.commit();
}

QList<CompetenceLine> CompetenceGrades::fileLines() const {
    const QStringList competences = fields();
    QList<CompetenceLine> lines;
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        CompetenceLine line{m_grid.rowAt(row).key, m_selection.anno.left(4), m_selection.curso,
                            m_selection.nEval, QStringList(CompetenceFile::kCompetences)};
        for (int i = 0; i < competences.size(); ++i)
            line.grades[i] = m_grid.value(row, competences.at(i));
        lines.append(line);
    }
    return lines;
}

ExchangeSave::Steps CompetenceGrades::saveSteps(tz::evaluation::ExchangeChannel& channel,
                                                std::function<void(const QString&)> addLine) {
    const QString path = channel.localFile();
    ExchangeSave::Steps steps;
    // Stores the server lines (with unsent entries over them), then copies each server grade into
    // the grid, except in the fields ownFields keeps. The teacher's changed and unsent cells
    // survive, while other teachers' grades come in.
    steps.mergeServerCopy = [this, path] {
        const CompetenceFile::Read file =
            CompetenceFile::ofSelection(m_db, m_selection, CompetenceFile::read(path));
        actualizacalificaciones(file);
        const QStringList competences = fields();
        const QHash<QString, QSet<QString>> unsent = m_unsent->fieldsByKey();
        for (const CompetenceLine& line : file.lines) {
            const int row = m_grid.rowOf(line.numero);
            // A server line for a student with no grid row is skipped here; unreadLines carries it
            // on.
            if (row < 0)
                continue;
            const QStringList own = tz::evaluation::ownFields(m_grid, row, unsent);
            for (int i = 0; i < competences.size(); ++i) {
                if (!own.contains(competences.at(i)))
                    m_grid.setStoredValue(row, competences.at(i), line.grades.value(i));
            }
        }
    };
    steps.writeOwnWork = [this] { writeTable(); };
    steps.writeFile = [this, path] {
        const QList<CompetenceLine> lines = fileLines();
        CompetenceFile::write(path, lines);
        // One line per grid row, so the count is the number of rows written.
        return int(lines.size());
    };
    steps.unreadLines = [this, path] {
        const CompetenceFile::Read file =
            CompetenceFile::ofSelection(m_db, m_selection, CompetenceFile::read(path));
        // Keeps lines of other selections and unparseable lines, plus lines of this selection
        // whose student has no grid row, so the save does not drop them.
        QList<QByteArray> kept = file.unread;
        for (qsizetype i = 0; i < file.lines.size(); ++i) {
            if (m_grid.rowOf(file.lines.at(i).numero) < 0)
                kept.append(file.rawLines.at(i));
        }
        return kept;
    };
    // Records the changed cells among the graded fields, so a program killed mid-save still finds
    // them unsent.
    steps.recordUnsent = [this] { tz::evaluation::recordChangedCells(*m_unsent, m_grid, fields()); };
    // Whole rows are forgotten, because the written file holds every row of the grid.
    steps.sent = [this] { tz::evaluation::forgetGridRows(*m_unsent, m_grid); };
    steps.addLine = std::move(addLine);
    return steps;
}

} // namespace tz::competences
