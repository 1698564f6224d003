/*
 * Builds RowSets held in memory. The constructor indexes column names in lower case, so lookups
 * ignore case. fromSql prepares, binds and runs a query and passes it to fromQuery, which copies
 * the result's column names and every remaining row. addRow checks that each added row matches the
 * column count. Database failures and rows of the wrong width are thrown as ReportError, with the
 * driver's message for query failures.
 */
#include "rowset.h"

#include "platform/report/reporterror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tz::report {

RowSet::RowSet(QStringList columns) : m_columns(std::move(columns)) {
    // QHash::insert replaces an existing key, so if two columns differ only in case (e.g. "Id" and
    // "ID"), the later column wins the lookup.
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns[i].toLower(), i);
}

RowSet RowSet::fromSql(const QSqlDatabase& db, const QString& sql, const QVariantList& positional,
                       const QVariantMap& named) {
    QSqlQuery query(db);
    // fromQuery only moves forward with next(), so the driver need not keep rows for scrolling
    // back.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw ReportError(
            QStringLiteral("No se puede preparar la consulta del informe: %1").arg(query.lastError().text()));
    for (const QVariant& value : positional)
        query.addBindValue(value);
    // Positional values are bound first, in list order. A named key may come with or without its
    // colon: "id" and ":id" both bind ":id".
    for (auto it = named.begin(); it != named.end(); ++it)
        query.bindValue(it.key().startsWith(u':') ? it.key() : u':' + it.key(), it.value());
    if (!query.exec())
        throw ReportError(
            QStringLiteral("No se puede leer la consulta del informe: %1").arg(query.lastError().text()));
    return fromQuery(query);
}

RowSet RowSet::fromQuery(QSqlQuery& query) {
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append(record.fieldName(i));
    RowSet rows(columns);
    while (query.next()) {
        QVariantList values;
        values.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            values.append(query.value(i));
        rows.m_rows.append(std::move(values));
    }
    // next() also returns false when reading fails, so this check tells a failed read apart from
    // the normal end of the rows.
    if (query.lastError().isValid())
        throw ReportError(
            QStringLiteral("No se puede leer la consulta del informe: %1").arg(query.lastError().text()));
    return rows;
}

void RowSet::addRow(QVariantList values) {
    // For example, a set with 3 columns given a row of 2 values throws a message naming 2 and 3,
    // and the row is not added.
    if (values.size() != m_columns.size())
        throw ReportError(
            QStringLiteral("Una fila del informe tiene %1 valores y el conjunto tiene %2 columnas.")
                .arg(values.size())
                .arg(m_columns.size()));
    m_rows.append(std::move(values));
}

int RowSet::columnIndex(const QString& name) const {
    // Unknown names fall back to -1 through QHash::value's default.
    return m_index.value(name.toLower(), -1);
}

} // namespace tz::report
