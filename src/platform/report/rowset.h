#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDatabase;
class QSqlQuery;

namespace tz::report {

// The rows a report reads: named columns and rows of values, held in memory. A window hands one
// in directly or fills it from a SQLite query. Column names compare without regard to case.
class RowSet {
public:
    RowSet() = default;
    explicit RowSet(QStringList columns);

    // Runs `sql` on `db` with the values bound by position (`?`) or by name (":name") and keeps
    // every row. Throws ReportError with the database's message when the query fails.
    static RowSet fromSql(const QSqlDatabase& db, const QString& sql, const QVariantList& positional = {},
                          const QVariantMap& named = {});
    // Reads the rest of an executed, active query.
    static RowSet fromQuery(QSqlQuery& query);

    void addRow(QVariantList values); // as many values as columns, else ReportError

    const QStringList& columns() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    int columnIndex(const QString& name) const; // -1 when there is no such column
    const QVariant& value(int row, int column) const { return m_rows[row][column]; }

private:
    QStringList m_columns;
    QHash<QString, int> m_index; // lower-case name -> column
    QList<QVariantList> m_rows;
};

} // namespace tz::report
