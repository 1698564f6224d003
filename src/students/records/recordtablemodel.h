#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

namespace tz::students {

// One column of a student grid: the field it shows (lower case), its title ("CN|Cal." is a title
// of two levels, shown on two lines) and how its values read.
struct RecordColumn {
    enum class Kind { Text, Date, Check };
    QString field;
    QString title;
    Kind kind = Kind::Text;
};

// The rows of a query by lower-case column name, in the query's order.
QList<QVariantMap> rowsOf(QSqlQuery& query);

// "dd/MM/yyyy" for a stored date ("yyyy-MM-dd"); empty for none.
QString dateText(const QVariant& stored);

// A read-only grid over rows read from the school database.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit RecordTableModel(QList<RecordColumn> columns, QObject* parent = nullptr);

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return m_rows; }
    const QList<RecordColumn>& columns() const { return m_columns; }
    int columnOf(const QString& field) const;
    // Changes the title of a column (the secondary grade titles follow the law of the row).
    void setTitle(const QString& field, const QString& title);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<RecordColumn> m_columns;
    QList<QVariantMap> m_rows;
};

} // namespace tz::students
