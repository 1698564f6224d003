/*
 * Runs a grade grid where a whole course's individualised-evaluation results for one school year
 * are entered. prepare sets the columns and stores the request, which every later method reads.
 * load fills the rows from enrolments of current and former students, then merges in the stored
 * result and date. setResult and clearResult change only the grid. save, stampDate and clearDate
 * each write the level's table inside one transaction and update the grid's dates. report prints
 * chosen rows.
 */
#include "resultentry.h"

#include "evaluation/common/gradegridmodel.h"
#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

#include <QHash>
#include <QSqlQuery>

namespace tz::individualeval {

using tz::db::run;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GridColumn;
using tz::evaluation::GridRow;

namespace {

// Shared by shownDate and parsedDate so that a date shown in the grid reads back the same, e.g.
// "20/06/2025".
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

QString aluExpression() {
    return QStringLiteral(
        "coalesce(a.ape1, '') || ' ' || coalesce(a.ape2, '') || ', ' || coalesce(a.nomb, '')");
}

} // namespace

ResultEntry::ResultEntry(GradeGridModel& grid, QSqlDatabase db) : m_grid(grid), m_db(std::move(db)) {}

// Counts the active or finished enrolments of each named group in the year; null and blank groups
// are left out.
QList<CourseGroup> ResultEntry::groups(const QSqlDatabase& db, Level level, const QString& currentYear) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT grupo, count(*) FROM historia WHERE anno = ? AND curso = ? AND "
                                     "estado IN ('A', 'F') AND grupo IS NOT NULL AND grupo <> '' "
                                     "GROUP BY grupo ORDER BY grupo"),
                      {currentYear, courseOf(level)});
    QList<CourseGroup> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toInt()});
    return out;
}

// The grid carries both result columns; only the level's one is used.
QString ResultEntry::resultField() const {
    return m_request.level == Level::Sixth ? kCali : kCuali;
}

// cali accepts only "0" to "10", with "0" to "4" marked failing; cuali accepts the full words such
// as "INSUFICIENTE", not the button codes. The group column cannot be edited.
void ResultEntry::prepare(const EntryRequest& request) {
    m_request = request;
    GridColumn cali = GridColumn::grade(kCali, QStringLiteral("Calif."));
    cali.failing = failingGrades();
    cali.typed = false;
    cali.accepted = globalGrades();
    GridColumn cuali = GridColumn::text(kCuali, QStringLiteral("Resultado"));
    cuali.typed = false;
    for (const ResultWord& w : resultWords())
        cuali.accepted.append(w.word);
    GridColumn fecha = GridColumn::text(kFecha, QStringLiteral("Fecha"));
    fecha.typed = false;
    GridColumn grupo = GridColumn::text(kGrupo, QStringLiteral("Grupo"));
    grupo.editable = false;
    m_grid.setColumns({GridColumn::name(kAlu, QStringLiteral("Alumnado")), GridColumn::key(kNumero), cali,
                       fecha, grupo, cuali});
}

void ResultEntry::load(const EntryRequest& request) {
    prepare(request);

    // Current and former students of the course that year; for a past year only finished enrolments.
    const QString states = request.isCurrent() ? QStringLiteral(" AND h.estado IN ('A', 'F')")
                                               : QStringLiteral(" AND h.estado = 'F'");
    const QString part = QStringLiteral("SELECT a.numero AS numero, %1 AS alu, h.grupo AS grupo FROM %2 a "
                                        "JOIN historia h ON a.numero = h.numero WHERE h.anno = ? AND "
                                        "h.curso = ?%3");
    // Each half has two placeholders, so the year and the course are bound twice in that order.
    // UNION drops a row that is identical in both tables.
    QSqlQuery q =
        run(m_db,
            part.arg(aluExpression(), QStringLiteral("alumnos"), states) + QStringLiteral(" UNION ") +
                part.arg(aluExpression(), QStringLiteral("halumnos"), states),
            {request.dataYear, courseOf(request.level), request.dataYear, courseOf(request.level)});
    QList<GridRow> rows;
    while (q.next()) {
        GridRow row;
        row.key = q.value(0).toString();
        row.name = q.value(1).toString();
        // Groups are set only for the current year, so in a past year rowsOf finds rows only when
        // no group is asked for.
        if (request.isCurrent())
            row.values.insert(kGrupo, q.value(2).toString());
        rows.append(row);
    }

    QSqlQuery stored = run(m_db,
                           QStringLiteral("SELECT numero, %1, fecha FROM %2 WHERE anno = ?")
                               .arg(tz::db::checkedIdentifier(resultColumn(request.level)),
                                    tz::db::checkedIdentifier(tableOf(request.level))),
                           {startYear()});
    QHash<QString, std::pair<QString, QDate>> byStudent;
    while (stored.next())
        byStudent.insert(stored.value(0).toString(),
                         {stored.value(1).toString().trimmed(), dateOf(stored.value(2))});
    // Students without a stored row keep empty cells; an empty result or an invalid date adds
    // nothing.
    for (GridRow& row : rows) {
        const auto found = byStudent.constFind(row.key);
        if (found == byStudent.constEnd())
            continue;
        if (!found->first.isEmpty())
            row.values.insert(resultField(), found->first);
        if (found->second.isValid())
            row.values.insert(kFecha, shownDate(found->second));
    }
    m_grid.setRows(rows, GradeGridModel::RowOrder::ByName);
}

QList<int> ResultEntry::rowsOf(const QString& grupo) const {
    QList<int> rows;
    for (int r = 0; r < m_grid.rowCount(); ++r)
        if (grupo.isEmpty() || m_grid.value(r, kGrupo) == grupo)
            rows.append(r);
    return rows;
}

bool ResultEntry::setResult(int row, const QString& value) {
    return m_grid.setValue(row, resultField(), value);
}

void ResultEntry::clearResult(int row) {
    m_grid.clearValue(row, resultField());
}

// A blank result writes NULL to both the result and the date. A non-blank one passes only the
// result, so the date is not part of that write. The grid's date is cleared only for blanked rows.
// If a write throws, setModified is never reached.
void ResultEntry::save(const QList<int>& rows) {
    const QString table = tableOf(m_request.level);
    const QString column = resultColumn(m_request.level);
    tz::db::Transaction transaction(m_db);
    for (const int row : rows) {
        const QString result = m_grid.value(row, resultField()).trimmed();
        QVariantMap values;
        if (result.isEmpty()) {
            values.insert(column, QVariant(QMetaType(QMetaType::QString)));
            values.insert(QStringLiteral("fecha"), QVariant(QMetaType(QMetaType::QString)));
        } else {
            values.insert(column, result);
        }
        tz::db::upsert(
            m_db, table,
            {{QStringLiteral("numero"), m_grid.rowAt(row).key}, {QStringLiteral("anno"), startYear()}},
            values);
        if (result.isEmpty())
            m_grid.setStoredValue(row, kFecha, {});
    }
    transaction.commit();
    m_grid.setModified(false);
}

// Only rows with a result whose UPDATE touched a stored row count. With five rows, one blank and
// one unstored, the answer is 3. The grid is changed only after the commit.
int ResultEntry::stampDate(const QList<int>& rows, const QDate& date) {
    const QString sql = QStringLiteral("UPDATE %1 SET fecha = ? WHERE numero = ? AND anno = ?")
                            .arg(tz::db::checkedIdentifier(tableOf(m_request.level)));
    int stamped = 0;
    tz::db::Transaction transaction(m_db);
    QList<int> done;
    for (const int row : rows) {
        if (m_grid.value(row, resultField()).trimmed().isEmpty())
            continue;
        // A student without a stored row is left undated, here and in the table.
        if (run(m_db, sql, {storedDate(date), m_grid.rowAt(row).key, startYear()}).numRowsAffected() < 1)
            continue;
        done.append(row);
        ++stamped;
    }
    transaction.commit();
    for (const int row : done)
        m_grid.setStoredValue(row, kFecha, shownDate(date));
    return stamped;
}

// Unlike stampDate, every given row is cleared, whatever its result.
void ResultEntry::clearDate(const QList<int>& rows) {
    const QString sql = QStringLiteral("UPDATE %1 SET fecha = NULL WHERE numero = ? AND anno = ?")
                            .arg(tz::db::checkedIdentifier(tableOf(m_request.level)));
    tz::db::Transaction transaction(m_db);
    for (const int row : rows)
        run(m_db, sql, {m_grid.rowAt(row).key, startYear()});
    transaction.commit();
    for (const int row : rows)
        m_grid.setStoredValue(row, kFecha, {});
}

// Rows print in the order given, with the current school year, the group and the level digit as
// report variables.
tz::report::ReportDocument ResultEntry::report(const QList<int>& rows, const QString& grupo) const {
    tz::report::RowSet set({QStringLiteral("alumno"), QStringLiteral("resultado")});
    for (const int row : rows)
        set.addRow({m_grid.rowAt(row).name, m_grid.value(row, resultField())});
    tz::report::Report report(tz::report::templatePath(QStringLiteral("individualeval/frxeva")));
    report.setDataset(QStringLiteral("evaluacion"), std::move(set));
    report.setVariable(QStringLiteral("axx"), m_request.currentYear);
    report.setVariable(QStringLiteral("gxx"), grupo);
    report.setVariable(QStringLiteral("curso"), levelDigit(m_request.level));
    return report.prepare();
}

QString ResultEntry::shownDate(const QDate& date) {
    return date.isValid() ? date.toString(kDateFormat) : QString();
}

// Text not in day/month/year form gives an invalid date.
QDate ResultEntry::parsedDate(const QString& shown) {
    return QDate::fromString(shown, kDateFormat);
}

} // namespace tz::individualeval
