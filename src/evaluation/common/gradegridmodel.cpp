/*
 * Holds a grade grid as a Qt table model. Columns are GridColumn descriptions from the factory
 * functions, and each row is a GridRow paired with the set of fields changed since the last
 * setRows or setModified(false). Key and Name columns show the row's key and name; every other
 * kind reads the row's values map by field, and that map may also hold fields with no column.
 * Edits from the view (setData) and from code (setValue, clearRow, fillColumn) pass canEditCell
 * and then writeCell, which records the change and the column's mark and raises modified.
 * setStoredValue writes without recording a change.
 */
#include "gradegridmodel.h"

#include "data/codetables.h"

#include <algorithm>
#include <QBrush>
#include <QCollator>
#include <QColor>
#include <QLocale>

namespace tz::evaluation {

namespace {

// "Not evaluated": a grade the bulk clear keeps.
const QString kNotEvaluated = QStringLiteral("NE");

// The light grey of a read-only column.
const QColor kLockedColour(227, 227, 227);
// The silver of a shaded row.
const QColor kShadedColour(192, 192, 192);

GridColumn makeColumn(const QString& field, const QString& title, ColumnKind kind, const QString& mark) {
    GridColumn column;
    column.field = field;
    column.title = title;
    column.kind = kind;
    column.mark = mark;
    // Key and Name start not editable. setEditableFields may later set the flag, but canEditCell
    // refuses these two kinds regardless.
    column.editable = kind != ColumnKind::Key && kind != ColumnKind::Name;
    return column;
}

} // namespace

GridColumn GridColumn::key(const QString& field) {
    return makeColumn(field, QString(), ColumnKind::Key, QString());
}

GridColumn GridColumn::name(const QString& field, const QString& title) {
    return makeColumn(field, title, ColumnKind::Name, QString());
}

GridColumn GridColumn::grade(const QString& field, const QString& title, const QString& mark) {
    GridColumn column = makeColumn(field, title, ColumnKind::Grade, mark);
    // Only grade columns get the failing list, which data() uses to paint such grades red.
    column.failing = failingGrades();
    return column;
}

GridColumn GridColumn::measure(const QString& field, const QString& title, const QString& mark) {
    return makeColumn(field, title, ColumnKind::Measure, mark);
}

GridColumn GridColumn::promotion(const QString& field, const QString& title, const QString& mark) {
    return makeColumn(field, title, ColumnKind::Promotion, mark);
}

GridColumn GridColumn::text(const QString& field, const QString& title, const QString& mark) {
    return makeColumn(field, title, ColumnKind::Text, mark);
}

const QStringList& failingGrades() {
    // A function-local static, built on the first call and shared by every grade column.
    static const QStringList grades{QStringLiteral("IN"), QStringLiteral("1"), QStringLiteral("2"),
                                    QStringLiteral("3"), QStringLiteral("4")};
    return grades;
}

GradeGridModel::GradeGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void GradeGridModel::setColumns(QList<GridColumn> columns) {
    // The rows are kept as they are, because each cell is looked up by its field, not by its
    // position.
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void GradeGridModel::setTitle(const QString& field, const QString& title) {
    const int column = columnOf(field);
    // An unknown field, or an unchanged title, emits nothing.
    if (column < 0 || m_columns.at(column).title == title)
        return;
    m_columns[column].title = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int GradeGridModel::columnOf(const QString& field) const {
    for (int column = 0; column < m_columns.size(); ++column) {
        if (m_columns.at(column).field == field)
            return column;
    }
    return -1;
}

void GradeGridModel::setEditableFields(const QStringList& fields) {
    // The flag is replaced on every column: any column not listed becomes not editable, even one
    // that was editable before.
    for (GridColumn& column : m_columns)
        column.editable = fields.contains(column.field);
}

void GradeGridModel::setLockedFields(const QStringList& fields) {
    for (GridColumn& column : m_columns)
        column.locked = fields.contains(column.field);
    // Locked columns are painted grey, so the background of the whole grid is announced as
    // changed.
    if (!m_rows.isEmpty() && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void GradeGridModel::setRows(QList<GridRow> rows, RowOrder order) {
    if (order == RowOrder::ByName) {
        // Numeric mode puts "Alumno 2" before "Alumno 10". Equal names fall back to the key, so
        // the order does not depend on the input order.
        QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
        spanish.setNumericMode(true);
        std::stable_sort(rows.begin(), rows.end(), [&spanish](const GridRow& a, const GridRow& b) {
            const int byName = spanish.compare(a.name, b.name);
            return byName != 0 ? byName < 0 : a.key < b.key;
        });
    }
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (GridRow& row : rows)
        m_rows.append({std::move(row), {}});
    endResetModel();
    // The new entries start with no changes; this also clears the marks and signals if the grid
    // was modified before.
    setModified(false);
}

int GradeGridModel::rowOf(const QString& key) const {
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).row.key == key)
            return row;
    }
    return -1;
}

QString GradeGridModel::cell(const Entry& entry, const GridColumn& column) const {
    switch (column.kind) {
    case ColumnKind::Key:
        return entry.row.key;
    case ColumnKind::Name:
        return entry.row.name;
    default:
        // A field missing from the row reads as empty text.
        return entry.row.values.value(column.field);
    }
}

void GradeGridModel::storeCell(Entry& entry, const GridColumn& column, const QString& value) {
    switch (column.kind) {
    case ColumnKind::Key:
        entry.row.key = value;
        break;
    case ColumnKind::Name:
        entry.row.name = value;
        break;
    default:
        entry.row.values.insert(column.field, value);
        break;
    }
}

QString GradeGridModel::value(int row, const QString& field) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const int column = columnOf(field);
    const Entry& entry = m_rows.at(row);
    // A field with no column is read straight from the values map; a row out of range gives empty
    // text.
    return column >= 0 ? cell(entry, m_columns.at(column)) : entry.row.values.value(field);
}

void GradeGridModel::setStoredValue(int row, const QString& field, const QString& value) {
    if (row < 0 || row >= m_rows.size())
        return;
    const int column = columnOf(field);
    // A field with no column is stored in the row's values with no signal, because no cell shows
    // it.
    if (column < 0) {
        m_rows[row].row.values.insert(field, value);
        return;
    }
    // No change is recorded and modified is not raised: the value counts as already stored, not as
    // the teacher's edit.
    storeCell(m_rows[row], m_columns.at(column), value);
    const QModelIndex changed = index(row, column);
    Q_EMIT dataChanged(changed, changed);
}

void GradeGridModel::setEntryLocked(bool locked) {
    if (m_entryLocked == locked)
        return;
    m_entryLocked = locked;
    Q_EMIT entryLockedChanged(locked);
}

void GradeGridModel::setShadedRows(std::function<bool(const GridRow&)> shaded) {
    m_shaded = std::move(shaded);
    if (!m_rows.isEmpty() && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

// The checks run in order: range, the entry lock (passed only when clearing a field in
// m_clearableWhileLocked), column kind and flags, and last the cell's value. So clearing while the
// entry is locked still needs an editable column that is not locked.
bool GradeGridModel::canEditCell(int row, int column, bool clearing) const {
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return false;
    const GridColumn& described = m_columns.at(column);
    if (m_entryLocked && !(clearing && m_clearableWhileLocked.contains(described.field)))
        return false;
    if (described.kind == ColumnKind::Key || described.kind == ColumnKind::Name || !described.editable ||
        described.locked)
        return false;
    // A cell holding the notTaken code can never be edited, and so never cleared.
    return cell(m_rows.at(row), described) != tz::data::codes::notTaken();
}

bool GradeGridModel::canEdit(int row, const QString& field) const {
    // An unknown field gives -1, which canEditCell refuses.
    return canEditCell(row, columnOf(field));
}

void GradeGridModel::writeCell(int row, int column, const QString& value) {
    const GridColumn& described = m_columns.at(column);
    Entry& entry = m_rows[row];
    // The caller has already checked the range. Writing the value the cell holds already changes
    // nothing and does not raise modified.
    if (cell(entry, described) == value)
        return;
    storeCell(entry, described, value);
    entry.changed.insert(described.field);
    if (!described.mark.isEmpty())
        m_marks.insert(described.mark);
    const QModelIndex changed = index(row, column);
    Q_EMIT dataChanged(changed, changed);
    if (!m_modified) {
        m_modified = true;
        Q_EMIT modifiedChanged(true);
    }
}

bool GradeGridModel::setValue(int row, const QString& field, const QString& value) {
    const int column = columnOf(field);
    // An empty value counts as clearing, so it may pass the entry lock and it skips the accepted
    // list.
    if (!canEditCell(row, column, value.isEmpty()))
        return false;
    QString stored = value;
    const QStringList& accepted = m_columns.at(column).accepted;
    if (!value.isEmpty() && !accepted.isEmpty()) {
        const auto at = std::find_if(accepted.cbegin(), accepted.cend(), [&value](const QString& one) {
            return one.compare(value.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (at == accepted.cend())
            return false;
        // The match ignores blanks and case and stores the list's own spelling: " in " against a
        // list holding "IN" stores "IN".
        stored = *at;
    }
    writeCell(row, column, stored);
    return true;
}

int GradeGridModel::clearRow(int row, const QStringList& fields) {
    int cleared = 0;
    for (int column = 0; column < m_columns.size(); ++column) {
        const GridColumn& described = m_columns.at(column);
        // An empty field list means every column.
        if (!fields.isEmpty() && !fields.contains(described.field))
            continue;
        if (!canEditCell(row, column, true))
            continue;
        const QString current = cell(m_rows.at(row), described);
        // Empty cells and "NE" are left alone, so the count is only the cells actually emptied.
        if (current.isEmpty() || current == kNotEvaluated)
            continue;
        writeCell(row, column, QString());
        ++cleared;
    }
    return cleared;
}

int GradeGridModel::fillColumn(const QString& field, const QString& value) {
    int written = 0;
    for (int row = 0; row < m_rows.size(); ++row) {
        // A row whose cell already holds the value still counts, because setValue returns true
        // even when writeCell changes nothing.
        if (setValue(row, field, value))
            ++written;
    }
    return written;
}

void GradeGridModel::setModified(bool modified) {
    // Clearing happens even when the grid is already unmodified; true only sets the flag.
    if (!modified) {
        for (Entry& entry : m_rows)
            entry.changed.clear();
        m_marks.clear();
    }
    if (m_modified == modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

bool GradeGridModel::isRowChanged(int row) const {
    return row >= 0 && row < m_rows.size() && !m_rows.at(row).changed.isEmpty();
}

QStringList GradeGridModel::changedFields(int row) const {
    QStringList fields;
    if (row < 0 || row >= m_rows.size())
        return fields;
    // In column order, so callers see a stable list.
    for (const GridColumn& column : m_columns) {
        if (m_rows.at(row).changed.contains(column.field))
            fields.append(column.field);
    }
    return fields;
}

QStringList GradeGridModel::changedKeys() const {
    QStringList keys;
    for (const Entry& entry : m_rows) {
        if (!entry.changed.isEmpty())
            keys.append(entry.row.key);
    }
    return keys;
}

QModelIndex GradeGridModel::nextRow(const QModelIndex& current) const {
    if (m_rows.isEmpty() || m_columns.isEmpty())
        return {};
    // With no current cell the first cell is chosen; after the last row it wraps to row 0 in the
    // same column.
    if (!current.isValid())
        return index(0, 0);
    return index((current.row() + 1) % m_rows.size(), current.column());
}

QModelIndex GradeGridModel::nextInOrder(const QModelIndex& current, const QStringList& fieldOrder) const {
    QList<int> order;
    // Fields with no column are skipped, so an order naming only unknown fields gives no index.
    for (const QString& field : fieldOrder) {
        const int column = columnOf(field);
        if (column >= 0)
            order.append(column);
    }
    if (m_rows.isEmpty() || order.isEmpty())
        return {};
    if (!current.isValid())
        return index(0, order.first());
    const qsizetype at = order.indexOf(current.column());
    // From a column outside the order, the move goes to the first ordered column of the same row.
    // With order [A,B], from (2,B) the next cell is (3,A), and from B on the last row it is (0,A).
    if (at < 0)
        return index(current.row(), order.first());
    if (at + 1 < order.size())
        return index(current.row(), order.at(at + 1));
    return index((current.row() + 1) % m_rows.size(), order.first());
}

int GradeGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GradeGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GradeGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const GridColumn& column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(m_rows.at(index.row()), column);
    case Qt::ForegroundRole:
        if (column.failing.contains(cell(m_rows.at(index.row()), column)))
            return QBrush(Qt::red);
        return {};
    case Qt::BackgroundRole:
        // A locked column's grey wins over row shading.
        if (column.locked)
            return QBrush(kLockedColour);
        if (m_shaded && m_shaded(m_rows.at(index.row()).row))
            return QBrush(kShadedColour);
        return {};
    default:
        return {};
    }
}

QVariant GradeGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GradeGridModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only typed columns can be edited in the view; setData refuses the other columns too.
    if (m_columns.at(index.column()).typed && canEditCell(index.row(), index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

bool GradeGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !m_columns.at(index.column()).typed)
        return false;
    // Going through setValue applies the lock rules and the accepted list, and marks the row as
    // changed.
    return setValue(index.row(), m_columns.at(index.column()).field, value.toString());
}

} // namespace tz::evaluation
