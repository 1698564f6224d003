/*
 * Reads and writes the pre-school observation exchange file and keeps a grid of one row per
 * student with up to four observation codes. PreschoolObservationFile turns each file line into
 * twelve checked values and turns grid lines back into bytes. PreschoolObservations fills the grid
 * with build, then brings in a file with merge or the locally recorded codes with restoreUnsent.
 * The save steps record changed rows as unsent work, write the file and collect the lines that
 * must survive a rewrite. build must run first, because merge, restoreUnsent and the save steps
 * use the UnsentWork it opens.
 */
#include "preschoolobservations.h"

#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/exchangetext.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/observationcodes.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolgradefile.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <QFileInfo>
#include <QSet>

namespace tz::preschool {

using tz::evaluation::ExchangeChannel;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GridColumn;
using tz::evaluation::GridRow;
using tz::evaluation::GroupSelection;

namespace {

// Grid field names for the absence and late-arrival values: merge stores them next to the codes,
// but setUpColumns gives them no column and fileLines leaves them empty.
const QString kFj = QStringLiteral("fj");
const QString kFnj = QStringLiteral("fnj");
const QString kRetra = QStringLiteral("retra");

} // namespace

// Builds the name from the grade file's name and puts "_O" before its last four characters, the
// extension: "X.csv" becomes "X_O.csv".
QString PreschoolObservationFile::archivoObservacionesInfantil(const GroupSelection& selection) {
    QString name = PreschoolGradeFile::archivoNotasInfantil(selection);
    return name.insert(name.size() - 4, QStringLiteral("_O"));
}

// Each byte line is decoded from Windows-1252 and split into values. It is kept only with exactly
// twelve values, each no wider than its kWidths entry. Any other line goes to unread as raw bytes.
PreschoolObservationFile::Read PreschoolObservationFile::parse(QByteArrayView bytes) {
    Read read;
    for (const QByteArrayView raw : tz::evaluation::exchangeByteLines(bytes)) {
        const QStringList v = tz::evaluation::exchangeValues(tz::sys::fromWindows1252(raw));
        bool fits = v.size() == 12;
        for (int i = 0; fits && i < 12; ++i)
            fits = v.at(i).size() <= kWidths[i];
        if (!fits) {
            read.unread.append(raw.toByteArray());
            continue;
        }
        // Values 0 to 4 are the student and selection, 5 to 8 the four codes, and 9 to 11 the
        // absences and late arrivals. rawLines grows in step with lines, so index i refers to the
        // same line in both, and merge and unreadLines rely on that.
        read.lines.append(
            {v.at(0), v.at(1), v.at(2), v.at(3), v.at(4), v.mid(5, 4), v.at(9), v.at(10), v.at(11)});
        read.rawLines.append(raw.toByteArray());
    }
    return read;
}

// A missing file gives an empty Read, so merge treats every row as absent from the file.
PreschoolObservationFile::Read PreschoolObservationFile::read(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    return parse(tz::evaluation::readExchangeFile(path));
}

QByteArray PreschoolObservationFile::text(const QList<PreschoolObservationLine>& lines) {
    QByteArray bytes;
    for (const PreschoolObservationLine& l : lines) {
        // ob.value(i) gives an empty string past the end of the list, so a line with fewer than
        // four codes still writes four code values.
        QStringList values{l.numero, l.curso, l.grupo, l.anno, l.eval};
        for (int i = 0; i < 4; ++i)
            values << l.ob.value(i);
        // The value is taken by copy so that the replacements can change it. A ';' would split the
        // value and a line break would split the line, so they become ',' and ' '.
        for (QString v : std::as_const(values)) {
            v.replace(u';', u',');
            v.replace(u'\r', u' ');
            v.replace(u'\n', u' ');
            bytes += tz::sys::toWindows1252(v) + ';';
        }
        // Nine values closed by ';' plus these three empty ones make the twelve values that parse
        // expects, with the absences and late arrivals empty.
        bytes += ";;;\r\n";
    }
    return bytes;
}

const QStringList& PreschoolObservations::fields() {
    static const QStringList list{QStringLiteral("ob1"), QStringLiteral("ob2"), QStringLiteral("ob3"),
                                  QStringLiteral("ob4")};
    return list;
}

PreschoolObservations::PreschoolObservations(QSqlDatabase db, GradeGridModel& grid)
    : m_db(std::move(db)), m_grid(grid) {}

void PreschoolObservations::setUpColumns() {
    QList<GridColumn> columns{GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumnado"))};
    const QStringList titles{QStringLiteral("1ª"), QStringLiteral("2ª"), QStringLiteral("3ª"),
                             QStringLiteral("4ª")};
    for (int i = 0; i < 4; ++i)
        columns << GridColumn::text(fields().at(i), titles.at(i));
    m_grid.setColumns(columns);
    // Only the four code fields can be edited; the name column cannot.
    m_grid.setEditableFields(fields());
}

void PreschoolObservations::build(const GroupSelection& selection, const QList<Student>& students) {
    m_selection = selection;
    // emplace replaces the UnsentWork of any earlier selection with the one for this selection's
    // file. Rows start with no codes until merge or restoreUnsent fills them.
    m_unsent.emplace(m_db, PreschoolObservationFile::archivoObservacionesInfantil(selection));
    QList<GridRow> rows;
    for (const Student& s : students) {
        GridRow row;
        row.key = s.numero;
        row.name = s.alu;
        rows.append(row);
    }
    m_grid.setRows(rows);
}

bool PreschoolObservations::assign(int row, const QStringList& codes) {
    return tz::evaluation::observationcodes::assign(m_grid, row, fields(), codes);
}

void PreschoolObservations::remove(int row, int place) {
    tz::evaluation::observationcodes::remove(m_grid, row, fields(), place);
}

bool PreschoolObservations::matches(const PreschoolObservationLine& line) const {
    // The grid's school year "2026/2027" is compared by its first four characters, "2026", because
    // a file line carries only the start year.
    return line.curso == m_selection.curso && line.grupo == m_selection.grupo &&
           line.anno == m_selection.anno.left(4) && line.eval == m_selection.nEval;
}

QList<QByteArray> PreschoolObservations::merge(const PreschoolObservationFile::Read& file,
                                               bool keepOwnEdits) {
    // First pass: each file line that matches the selection and names a student of the grid maps
    // to that row. If a student has two lines, the later one wins because insert replaces the
    // entry.
    QHash<int, qsizetype> lineOfRow;
    QList<QByteArray> unmatched;
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        const int row = matches(file.lines.at(i)) ? m_grid.rowOf(file.lines.at(i).numero) : -1;
        if (row < 0) {
            unmatched.append(file.rawLines.at(i));
            continue;
        }
        lineOfRow.insert(row, i);
    }
    const QHash<QString, QSet<QString>> unsent = m_unsent->fieldsByKey();
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        const bool inFile = lineOfRow.contains(row);
        const bool own = m_grid.isRowChanged(row) || unsent.contains(m_grid.rowAt(row).key);
        // With keepOwnEdits a row that was changed, or has unsent codes, is skipped, and every
        // other row is overwritten. When the file has no line for such a row, a default line
        // empties its codes. Without keepOwnEdits only rows that have a line are touched.
        if (keepOwnEdits ? own : !inFile)
            continue;
        const PreschoolObservationLine line =
            inFile ? file.lines.at(lineOfRow.value(row)) : PreschoolObservationLine();
        for (int i = 0; i < 4; ++i)
            m_grid.setStoredValue(row, fields().at(i), line.ob.value(i));
        m_grid.setStoredValue(row, kFj, line.fj);
        m_grid.setStoredValue(row, kFnj, line.fnj);
        m_grid.setStoredValue(row, kRetra, line.retra);
    }
    return unmatched;
}

int PreschoolObservations::restoreUnsent() {
    // Returns the number of unsent students only when at least one cell was restored, and 0
    // otherwise.
    return int(tz::evaluation::restoreUnsentCells(*m_unsent, m_grid, fields()) > 0 ? unsentStudents() : 0);
}

int PreschoolObservations::unsentStudents() const {
    // Counts distinct student keys with recorded cells, and 0 before build.
    return m_unsent ? int(m_unsent->fieldsByKey().size()) : 0;
}

QList<PreschoolObservationLine> PreschoolObservations::fileLines() const {
    QList<PreschoolObservationLine> lines;
    for (int row = 0; row < m_grid.rowCount(); ++row) {
        QStringList codes;
        for (const QString& field : fields())
            codes << m_grid.value(row, field);
        // Codes fill from the first place up, so an empty first code means the student has no
        // observations and gets no line.
        if (codes.first().isEmpty())
            continue;
        lines.append({m_grid.rowAt(row).key,
                      m_selection.curso,
                      m_selection.grupo,
                      m_selection.anno.left(4),
                      m_selection.nEval,
                      codes,
                      {},
                      {},
                      {}});
    }
    return lines;
}

ExchangeSave::Steps PreschoolObservations::saveSteps(ExchangeChannel& channel,
                                                     std::function<void(const QString&)> addLine,
                                                     std::function<bool()> confirmEmpty) {
    const QString path = channel.localFile();
    ExchangeSave::Steps steps;
    // Reads the server copy again but keeps the teacher's changed and unsent rows.
    steps.mergeServerCopy = [this, path] { merge(PreschoolObservationFile::read(path), true); };
    // A student's codes are one list: all four are recorded when any of them changed.
    steps.recordUnsent = [this] {
        // All four fields of every changed row are recorded inside one transaction, so the record
        // is either complete or not written at all.
        tz::db::Transaction transaction(m_db);
        for (int row = 0; row < m_grid.rowCount(); ++row)
            if (m_grid.isRowChanged(row))
                for (const QString& field : fields())
                    m_unsent->record(m_grid.rowAt(row).key, field, m_grid.value(row, field));
        transaction.commit();
    };
    steps.sent = [this] { tz::evaluation::forgetGridRows(*m_unsent, m_grid); };
    steps.writeFile = [this, path] {
        const QList<PreschoolObservationLine> lines = fileLines();
        // The line count returned is the number of students written.
        tz::sys::writeFileAtomically(path, PreschoolObservationFile::text(lines));
        return int(lines.size());
    };
    // Keeps the lines this grid cannot hold, which are the unparsable lines and any parsed line
    // for another selection or for a student without a row. The lambdas capture this, so they must
    // not outlive the object.
    steps.unreadLines = [this, path] {
        const PreschoolObservationFile::Read file = PreschoolObservationFile::read(path);
        QList<QByteArray> kept = file.unread;
        for (qsizetype i = 0; i < file.lines.size(); ++i) {
            if (!matches(file.lines.at(i)) || m_grid.rowOf(file.lines.at(i).numero) < 0)
                kept.append(file.rawLines.at(i));
        }
        return kept;
    };
    steps.confirmEmpty = std::move(confirmEmpty);
    steps.addLine = std::move(addLine);
    return steps;
}

} // namespace tz::preschool
