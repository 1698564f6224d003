/*
 * Turns query results into rows keyed by lower-case column name, and shows them through a
 * read-only table model. Each RecordColumn picks the row field it shows, its header title and how
 * it reads. setRows replaces all rows with a model reset. setTitle renames a single header and
 * emits headerDataChanged for it.
 */
#include "recordtablemodel.h"

#include <QDate>
#include <QSqlRecord>

namespace tz::students {

QList<QVariantMap> rowsOf(QSqlQuery& query) {
    QList<QVariantMap> rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i) {
            // Names are lower-cased, and the first column of a name wins. A query selecting
            // a.numero and h.numero keeps the first value.
            const QString name = record.fieldName(i).toLower();
            if (!row.contains(name))
                row.insert(name, record.value(i));
        }
        rows.append(row);
    }
    return rows;
}

QString dateText(const QVariant& stored) {
    // Only the first ten characters are parsed, so "2020-09-01 00:00:00" gives "01/09/2020".
    // Anything that does not parse gives empty.
    const QDate date = QDate::fromString(stored.toString().left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

RecordTableModel::RecordTableModel(QList<RecordColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

void RecordTableModel::setRows(QList<QVariantMap> rows) {
    // The reset brackets the swap, so attached views drop their old indexes before the rows
    // change.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int RecordTableModel::columnOf(const QString& field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordTableModel::setTitle(const QString& field, const QString& title) {
    const int column = columnOf(field);
    // An unknown field or an unchanged title returns without emitting the header signal.
    if (column < 0 || m_columns[column].title == title)
        return;
    m_columns[column].title = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const RecordColumn& column = m_columns.at(index.column());
    const QVariant value = m_rows.at(index.row()).value(column.field);
    // Check columns answer only CheckStateRole, and any nonzero value shows as checked. Date and
    // Text columns answer only DisplayRole.
    switch (column.kind) {
    case RecordColumn::Kind::Check:
        if (role == Qt::CheckStateRole)
            return value.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case RecordColumn::Kind::Date:
        return role == Qt::DisplayRole ? QVariant(dateText(value)) : QVariant();
    case RecordColumn::Kind::Text:
        return role == Qt::DisplayRole ? QVariant(value.toString()) : QVariant();
    }
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Works on a copy, because replace changes the string in place. "CN|Cal." shows as "CN" over
    // "Cal.".
    return QString(m_columns.at(section).title).replace(u'|', u'\n');
}

} // namespace tz::students
