/*
 * Shows and saves the honours marks of a year-6 group. `honoursStudents` lists the group. `build`
 * sets up the grid and the unsent-work record of the group's file. `actualizamenciones` and
 * `restoreUnsent` then fill the marks, and `fileLines` and `saveSteps` turn the grid back into a
 * file. `m_startYear` and `m_unsent` are set only by `build`, and every method except
 * `unsentMarks` dereferences `m_unsent`, so `build` must run before any of them.
 */
#include "honourmarks.h"

#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/gradegridmodel.h"
#include "platform/db/database.h"

#include <QHash>
#include <QSqlQuery>

namespace tz::competences {

using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GridColumn;
using tz::evaluation::GridRow;

// The LEFT JOIN keeps students with no religion row, and coalesce turns the missing literal into
// "". Ties in the collated name are broken by group and then by number.
QList<HonoursStudent> honoursStudents(const QSqlDatabase& db, const QString& schoolYear,
                                      const QString& grupo) {
    // Every student of the group is listed: one without a religion name would otherwise lose the
    // honours the file holds for them at the next save.
    QSqlQuery q = tz::db::run(
        db,
        QStringLiteral("SELECT h.numero, coalesce(a.ape1, '') || ' ' || coalesce(a.ape2, '') || ', ' || "
                       "coalesce(a.nomb, '') AS alu, coalesce(z.literal, '') FROM alumnos a JOIN historia h "
                       "ON a.numero = h.numero LEFT JOIN religion z ON z.clave = h.reli WHERE h.curso = 'P6' "
                       "AND h.anno = ? AND h.grupo = ? AND coalesce(h.estado, '') NOT IN ('T', 'O') "
                       "ORDER BY alu COLLATE %1, h.grupo, h.numero")
            .arg(QLatin1String(tz::db::kSpanishCollation)),
        {schoolYear, grupo});
    QList<HonoursStudent> students;
    while (q.next())
        students.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return students;
}

const QStringList& HonourMarks::gridAreas() {
    static const QStringList areas{QStringLiteral("CN"), QStringLiteral("CS"),  QStringLiteral("EA"),
                                   QStringLiteral("EF"), QStringLiteral("ID1"), QStringLiteral("ID2"),
                                   QStringLiteral("LC"), QStringLiteral("MA"),  QStringLiteral("RE"),
                                   QStringLiteral("VAL")};
    return areas;
}

const QStringList& HonourMarks::fileAreas() {
    // This is the file's area list without its last entry, LCA. Its order is not the grid's: LC
    // comes after EF here but after ID2 in `gridAreas`, so marks are always matched by area name
    // and never by grid column position.
    static const QStringList areas = HonoursFile::areas().mid(0, HonoursFile::areas().size() - 1);
    return areas;
}

HonourMarks::HonourMarks(QSqlDatabase db, GradeGridModel& grid) : m_db(std::move(db)), m_grid(grid) {}

void HonourMarks::build(const QString& startYear, const QString& grupo,
                        const QList<HonoursStudent>& students) {
    m_startYear = startYear;
    // Unsent marks are kept under the group's file name, for example "2026P6AMH.csv", so each
    // group and year has its own record.
    m_unsent.emplace(m_db, HonoursFile::archivoMenciones(startYear, grupo));
    QList<GridColumn> columns{GridColumn::key(kNumero), GridColumn::name(kAlu, QStringLiteral("Alumnado")),
                              GridColumn::text(kRelite, QStringLiteral("Religión"))};
    for (const QString& area : gridAreas()) {
        GridColumn column = GridColumn::text(area, area);
        // Only `VAL` is typed, and the only value it accepts is "MH".
        column.typed = area == u"VAL";
        column.accepted = {kHonour};
        columns.append(column);
    }
    m_grid.setColumns(columns);
    QList<GridRow> rows;
    for (const HonoursStudent& student : students)
        rows.append({student.numero,
                     student.alu,
                     {{kNumero, student.numero}, {kAlu, student.alu}, {kRelite, student.relite}}});
    // Rows are shown by name whatever order `students` came in.
    m_grid.setRows(rows, GradeGridModel::RowOrder::ByName);
}

bool HonourMarks::ofSelection(const HonoursLine& line) const {
    // A line belongs here only when its year equals the one given to `build` and its student has a
    // grid row.
    return line.anno == m_startYear && m_grid.rowOf(line.numero) >= 0;
}

void HonourMarks::actualizamenciones(const HonoursFile::Read& file, bool keepOwnEdits) {
    // When a student has two lines, `insert` keeps the later one. The pointers point into
    // `file.lines`, which outlives the loop.
    QHash<QString, const HonoursLine*> byStudent;
    for (const HonoursLine& line : file.lines)
        if (ofSelection(line))
            byStudent.insert(line.numero, &line);
    const QHash<QString, QSet<QString>> unsent = m_unsent->fieldsByKey();
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        const HonoursLine* line = byStudent.value(m_grid.rowAt(row).key);
        // On a plain load, students with no line keep the marks the grid already holds. On a merge
        // they are cleared below, except for their own fields.
        if (!line && !keepOwnEdits)
            continue;
        const QStringList own = keepOwnEdits ? tz::evaluation::ownFields(m_grid, row, unsent) : QStringList();
        for (int i = 0; i < fileAreas().size(); ++i) {
            const QString& area = fileAreas().at(i);
            if (!own.contains(area))
                m_grid.setStoredValue(row, area, line ? line->marks.value(i) : QString());
        }
    }
}

int HonourMarks::restoreUnsent() {
    return tz::evaluation::restoreUnsentCells(*m_unsent, m_grid, fileAreas());
}

int HonourMarks::unsentMarks() const {
    return m_unsent ? int(m_unsent->entries().size()) : 0;
}

QList<HonoursLine> HonourMarks::fileLines() const {
    QList<HonoursLine> lines;
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        // Each line carries the year given to `build`, not a year taken from the file.
        HonoursLine line{m_grid.rowAt(row).key, m_startYear, {}};
        bool marked = false;
        for (const QString& area : fileAreas()) {
            line.marks.append(m_grid.value(row, area));
            marked = marked || !line.marks.last().isEmpty();
        }
        // The empty LCA brings the line to eleven marks. The table import never writes LCA, so the
        // stored one is left as it was.
        line.marks.append(QString()); // LCA
        // A student whose marks were all cleared gets no line, so the saved file no longer
        // mentions them.
        if (marked)
            lines.append(line);
    }
    return lines;
}

ExchangeSave::Steps HonourMarks::saveSteps(tz::evaluation::ExchangeChannel& channel,
                                           std::function<void(const QString&)> addLine,
                                           std::function<bool()> confirmEmpty) {
    const QString path = channel.localFile();
    ExchangeSave::Steps steps;
    // Merging keeps the teacher's own edits and unsent marks over the server copy, as described
    // for `keepOwnEdits`.
    steps.mergeServerCopy = [this, path] { actualizamenciones(HonoursFile::read(path), true); };
    steps.writeFile = [this, path] {
        const QList<HonoursLine> lines = fileLines();
        HonoursFile::write(path, lines);
        return int(lines.size());
    };
    steps.recordUnsent = [this] { tz::evaluation::recordChangedCells(*m_unsent, m_grid, fileAreas()); };
    // Lines of other school years and of students not listed travel on, as unreadable ones do.
    steps.unreadLines = [this, path] {
        // The rows of `file.rawLines` line up index by index with `file.lines`, because `parse`
        // appends to both together.
        const HonoursFile::Read file = HonoursFile::read(path);
        QList<QByteArray> kept = file.unread;
        for (qsizetype i = 0; i < file.lines.size(); ++i)
            if (!ofSelection(file.lines.at(i)))
                kept.append(file.rawLines.at(i));
        return kept;
    };
    // Once the file has reached the server, the grid's rows are dropped from the unsent record.
    steps.sent = [this] { tz::evaluation::forgetGridRows(*m_unsent, m_grid); };
    steps.confirmEmpty = std::move(confirmEmpty);
    steps.addLine = std::move(addLine);
    return steps;
}

} // namespace tz::competences
