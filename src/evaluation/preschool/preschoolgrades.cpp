/*
 * Holds one selection's grades in a caller-owned grid and moves them between the exchange file,
 * `vdrinfevaluacion` and the unsent-work record. build makes one keyed row per ability and student
 * and opens the unsent record for the selection's file; merge fills `nota` from a parsed file;
 * writeTable and fileLines turn the grid back into table rows and file lines. saveSteps gives
 * these to ExchangeSave as callbacks that capture `this`, so this object must outlive the save.
 * build has to run before merge, restoreUnsent or the save steps, since they dereference
 * `m_unsent`.
 */
#include "preschoolgrades.h"

#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/gradegridmodel.h"
#include "platform/db/database.h"

#include <algorithm>
#include <QHash>
#include <QSet>

namespace tz::preschool {

using tz::evaluation::ExchangeChannel;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GridColumn;
using tz::evaluation::GridRow;
using tz::evaluation::GroupSelection;

PreschoolGrades::PreschoolGrades(QSqlDatabase db, GradeGridModel& grid) : m_db(std::move(db)), m_grid(grid) {}

void PreschoolGrades::setUpColumns() {
    GridColumn area = GridColumn::text(kTipohabi, QStringLiteral("Área"));
    area.editable = false;
    GridColumn item = GridColumn::text(kHabi, QStringLiteral("Ítem a evaluar"));
    item.editable = false;
    GridColumn nota = GridColumn::grade(kNota, QStringLiteral("Nota"));
    nota.failing.clear();
    m_grid.setColumns({area, item, nota});
    m_grid.setEditableFields({kNota});
}

QString PreschoolGrades::keyOf(const QString& numero, const QString& tipohabi, const QString& codihabi) {
    return numero + u'|' + tipohabi + u'|' + codihabi;
}

void PreschoolGrades::build(const GroupSelection& selection, const QList<Student>& students,
                            const QList<Ability>& abilities) {
    m_selection = selection;
    // Replaces any earlier record, so the unsent work followed is always that of the current
    // selection's file name.
    m_unsent.emplace(m_db, PreschoolGradeFile::archivoNotasInfantil(selection));
    // Sorts a copy by number as strings, so "10" comes before "9"; the caller's student order is
    // not used for the grid.
    QList<Student> byNumber = students;
    std::sort(byNumber.begin(), byNumber.end(),
              [](const Student& a, const Student& b) { return a.numero < b.numero; });
    QList<GridRow> rows;
    rows.reserve(students.size() * abilities.size());
    QSet<QString> keys;
    for (const Ability& ability : abilities) {
        for (const Student& student : std::as_const(byNumber)) {
            const QString key = keyOf(student.numero, ability.tipo, ability.codihabi);
            // A repeated student number or type and ability pair gives a single row; the first
            // occurrence wins.
            if (keys.contains(key))
                continue;
            keys.insert(key);
            GridRow row;
            row.key = key;
            row.name = student.alu;
            row.values = {{kNumero, student.numero},     {kTipohabi, ability.tipo},
                          {kCodihabi, ability.codihabi}, {kHabi, ability.literal},
                          {kHabicort, ability.litcort},  {kOrden, QString::number(ability.orden)},
                          {kCurso, selection.curso},     {kNota, QString()}};
            rows.append(row);
        }
    }
    m_grid.setRows(rows);
}

bool PreschoolGrades::ofSelection(const PreschoolGradeLine& line) const {
    // File lines hold only the four-digit start year, so the selection's year is cut the same way
    // before comparing.
    return line.anno == m_selection.anno.left(4) && line.curso == m_selection.curso &&
           line.grupo == m_selection.grupo && line.eval == m_selection.nEval;
}

QList<QByteArray> PreschoolGrades::merge(const PreschoolGradeFile::Read& file, bool keepOwnEdits) {
    QHash<QString, int> rowByKey;
    for (int row = 0; row < m_grid.rowCount(); ++row)
        rowByKey.insert(m_grid.rowAt(row).key, row);

    QHash<int, QString> fromFile;
    QList<QByteArray> unmatched;
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        const PreschoolGradeLine& line = file.lines.at(i);
        const auto found = rowByKey.constFind(keyOf(line.numero, line.tipohabi, line.habilidad));
        // Lines of other selections or of keys without a row come back as raw bytes; when two
        // lines hit the same row, the later one's grade wins.
        if (!ofSelection(line) || found == rowByKey.cend()) {
            unmatched.append(file.rawLines.at(i));
            continue;
        }
        fromFile.insert(*found, line.nota);
    }
    const QHash<QString, QSet<QString>> unsent = m_unsent->fieldsByKey();
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        // When merging while saving, a row the teacher owns keeps its grade; every other row takes
        // the file's, and value() yields an empty string for a row the file lacks, emptying its
        // grade. On a plain load, rows without a line are left as they are.
        if (keepOwnEdits) {
            if (tz::evaluation::ownFields(m_grid, row, unsent).contains(kNota))
                continue;
            m_grid.setStoredValue(row, kNota, fromFile.value(row));
        } else if (fromFile.contains(row)) {
            m_grid.setStoredValue(row, kNota, fromFile.value(row));
        }
    }
    return unmatched;
}

int PreschoolGrades::restoreUnsent() {
    return tz::evaluation::restoreUnsentCells(*m_unsent, m_grid, {kNota});
}

int PreschoolGrades::unsentGrades() const {
    // Before the first build there is no record, so this counts 0.
    return m_unsent ? int(m_unsent->entries().size()) : 0;
}

QList<PreschoolGradeLine> PreschoolGrades::fileLines() const {
    QList<PreschoolGradeLine> lines;
    const QString startYear = m_selection.anno.left(4);
    const QString tipoinforme = GetTipoinforme(m_selection.curso);
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        const QString nota = m_grid.value(row, kNota);
        // Ungraded rows produce no line, so the file holds only graded rows.
        if (nota.isEmpty() || m_grid.value(row, kCurso) != m_selection.curso)
            continue;
        lines.append({m_grid.value(row, kNumero), startYear, m_selection.curso, m_selection.grupo,
                      m_grid.value(row, kTipohabi), m_grid.value(row, kCodihabi), m_selection.nEval, nota,
                      tipoinforme});
    }
    return lines;
}

void PreschoolGrades::writeTable() const {
    const QString startYear = m_selection.anno.left(4);
    const QString tipoinforme = GetTipoinforme(m_selection.curso);
    // Every delete and upsert of the loop runs inside this one transaction, committed after the
    // last row.
    tz::db::Transaction transaction(m_db);
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        const QVariantMap key{{QStringLiteral("numero"), m_grid.value(row, kNumero)},
                              {QStringLiteral("anno"), startYear},
                              {QStringLiteral("curso"), m_selection.curso},
                              {QStringLiteral("tipohabi"), m_grid.value(row, kTipohabi)},
                              {QStringLiteral("habilidad"), m_grid.value(row, kCodihabi)},
                              {QStringLiteral("eval"), m_selection.nEval}};
        const QString nota = m_grid.value(row, kNota);
        if (nota.isEmpty()) {
            // Binds the same six key values the upsert uses, so it removes exactly the row an
            // earlier save stored.
            tz::db::run(
                m_db,
                QStringLiteral("DELETE FROM vdrinfevaluacion WHERE numero = ? AND anno = ? AND curso = ? "
                               "AND tipohabi = ? AND habilidad = ? AND eval = ?"),
                {key.value(QStringLiteral("numero")), startYear, m_selection.curso,
                 key.value(QStringLiteral("tipohabi")), key.value(QStringLiteral("habilidad")),
                 m_selection.nEval});
            continue;
        }
        // Inserts or updates the row of the six-column key, setting group, grade and report type.
        tz::db::upsert(m_db, QStringLiteral("vdrinfevaluacion"), key,
                       {{QStringLiteral("grupo"), m_selection.grupo},
                        {QStringLiteral("nota"), nota},
                        {QStringLiteral("tipoinforme"), tipoinforme}});
    }
    transaction.commit();
}

ExchangeSave::Steps PreschoolGrades::saveSteps(ExchangeChannel& channel,
                                               std::function<void(const QString&)> addLine,
                                               std::function<bool()> confirmEmpty) {
    const QString path = channel.localFile();
    ExchangeSave::Steps steps;
    // Merges the server's copy keeping the teacher's own edits; merge's unmatched lines are
    // dropped here and gathered again by unreadLines.
    steps.mergeServerCopy = [this, path] { merge(PreschoolGradeFile::read(path), true); };
    steps.writeOwnWork = [this] { writeTable(); };
    steps.writeFile = [this, path] {
        const QList<PreschoolGradeLine> lines = fileLines();
        PreschoolGradeFile::write(path, lines);
        return int(lines.size());
    };
    // Re-reads the file and collects what the grid does not cover: unparseable lines plus lines of
    // other selections or of keys without a row, so the save can keep them.
    steps.unreadLines = [this, path] {
        const PreschoolGradeFile::Read file = PreschoolGradeFile::read(path);
        QList<QByteArray> kept = file.unread;
        QSet<QString> keys;
        for (int row = 0; row < m_grid.rowCount(); ++row)
            keys.insert(m_grid.rowAt(row).key);
        for (qsizetype i = 0; i < file.lines.size(); ++i) {
            const PreschoolGradeLine& l = file.lines.at(i);
            if (!ofSelection(l) || !keys.contains(keyOf(l.numero, l.tipohabi, l.habilidad)))
                kept.append(file.rawLines.at(i));
        }
        return kept;
    };
    // Records the changed `nota` cells as unsent; `sent` later forgets the grid's rows once a file
    // holding them has gone out.
    steps.recordUnsent = [this] { tz::evaluation::recordChangedCells(*m_unsent, m_grid, {kNota}); };
    steps.sent = [this] { tz::evaluation::forgetGridRows(*m_unsent, m_grid); };
    steps.confirmEmpty = std::move(confirmEmpty);
    steps.addLine = std::move(addLine);
    return steps;
}

} // namespace tz::preschool
