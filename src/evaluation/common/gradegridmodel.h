#pragma once

#include <functional>
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tz::evaluation {

// What a grid column holds. Key and name columns identify the student and are never edited.
enum class ColumnKind { Key, Name, Grade, Measure, Promotion, Text };

// One column of a grade grid, as a window describes it.
struct GridColumn {
    QString field; // the row value it shows ("a10c")
    QString title; // header text ("CN")
    ColumnKind kind = ColumnKind::Text;
    // Values written in red.
    QStringList failing;
    // The change mark an edit of this column sets ("notas", "medidas"...), so a window can ask
    // which kind of entry is unsaved; empty sets only the row's and the model's marks.
    QString mark;
    // Whether the teacher's role may change the column.
    bool editable = true;
    // Read-only whatever the role (the tutor's lock of the specialists' columns); shown grey.
    bool locked = false;
    // Whether typing in the grid may change it; when false only the window's buttons write it.
    bool typed = true;
    // The only values a write may put besides the empty one, compared without regard to case and
    // stored as spelled here; empty for any value.
    QStringList accepted;

    static GridColumn key(const QString& field);
    static GridColumn name(const QString& field, const QString& title);
    // A grade column, failing with "IN" and "1" to "4".
    static GridColumn grade(const QString& field, const QString& title, const QString& mark = {});
    static GridColumn measure(const QString& field, const QString& title, const QString& mark = {});
    static GridColumn promotion(const QString& field, const QString& title, const QString& mark = {});
    static GridColumn text(const QString& field, const QString& title, const QString& mark = {});
};

// The grades shown in red in a grade column unless the window names others.
const QStringList& failingGrades();

// One student's row: the key the writers look the tables up by, the name shown, and the values by
// field name (also values no column shows, such as the religion code a window's rules read).
struct GridRow {
    QString key;
    QString name;
    QHash<QString, QString> values;
};

// The grid of an evaluation window: one row per student of the loaded group, the columns the
// window describes, and its entry rules. A cell changes only when its column is neither a key nor
// a name, the role may edit it, it is not locked, entry is not locked as a whole, and it does not
// hold "**" (an area the student does not take: never overwritten, never emptied). Every write that
// goes through these rules marks its row changed and the model modified; values that come from the
// tables or from a merged file go in through setStoredValue and mark nothing.
class GradeGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class RowOrder { AsGiven, ByName };

    explicit GradeGridModel(QObject* parent = nullptr);

    void setColumns(QList<GridColumn> columns);
    const GridColumn& columnAt(int column) const { return m_columns.at(column); }
    // -1 when no column shows the field.
    int columnOf(const QString& field) const;
    // A column's header text, for a window whose columns change their meaning with the teacher's
    // choice; a field no column shows is ignored.
    void setTitle(const QString& field, const QString& title);
    // Exactly these columns become editable for the role; the others not.
    void setEditableFields(const QStringList& fields);
    // Exactly these columns become locked; the others unlocked.
    void setLockedFields(const QStringList& fields);

    // Replaces the rows after a load, optionally in Spanish name order ("Ñ" after "N", accents
    // ignored but for ties), and clears every change mark.
    void setRows(QList<GridRow> rows, RowOrder order = RowOrder::AsGiven);
    const GridRow& rowAt(int row) const { return m_rows.at(row).row; }
    // -1 when no row has the key.
    int rowOf(const QString& key) const;
    QString value(int row, const QString& field) const;
    // A value from the tables or a merged file: no entry rule, no mark.
    void setStoredValue(int row, const QString& field, const QString& value);

    // The lock that follows every load: while it holds, no cell can change, but for the fields
    // named clearable while locked, which can still be emptied (a view whose delete buttons work
    // without lifting the lock).
    void setEntryLocked(bool locked);
    bool isEntryLocked() const { return m_entryLocked; }
    void setClearableWhileLocked(const QStringList& fields) { m_clearableWhileLocked = fields; }

    // The rows painted silver; none when unset.
    void setShadedRows(std::function<bool(const GridRow&)> shaded);

    bool canEdit(int row, const QString& field) const;
    // Writes one cell if the rules allow it (and the column accepts the value); true when the cell
    // now holds the value.
    bool setValue(int row, const QString& field, const QString& value);
    bool clearValue(int row, const QString& field) { return setValue(row, field, QString()); }
    // Empties the row's editable cells among `fields` (every column when empty), except those that
    // hold "**" or "NE"; returns how many were emptied.
    int clearRow(int row, const QStringList& fields = {});
    // Writes the value into the column of every row that allows it; returns how many rows hold it.
    int fillColumn(const QString& field, const QString& value);

    bool isModified() const { return m_modified; }
    // False after a save: clears the marks of every row and category.
    void setModified(bool modified);
    bool isRowChanged(int row) const;
    QStringList changedFields(int row) const;
    // The keys of the changed rows, in row order.
    QStringList changedKeys() const;
    // Whether an edit of a column with this mark is unsaved.
    bool hasChanges(const QString& mark) const { return m_marks.contains(mark); }

    // The same column one row down; after the last row, the first.
    QModelIndex nextRow(const QModelIndex& current) const;
    // The next cell when entry walks `fieldOrder` along each row: the next field of the order in
    // the same row, and after the last one the first field of the next row (after the last row, the
    // first). From a column outside the order, the first field of the order in the same row.
    QModelIndex nextInOrder(const QModelIndex& current, const QStringList& fieldOrder) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void modifiedChanged(bool modified);
    void entryLockedChanged(bool locked);

private:
    struct Entry {
        GridRow row;
        QSet<QString> changed; // fields edited since the last load or save
    };

    QString cell(const Entry& entry, const GridColumn& column) const;
    void storeCell(Entry& entry, const GridColumn& column, const QString& value);
    // `clearing`: the write empties the cell.
    bool canEditCell(int row, int column, bool clearing = false) const;
    void writeCell(int row, int column, const QString& value);

    QList<GridColumn> m_columns;
    QList<Entry> m_rows;
    QSet<QString> m_marks;
    bool m_modified = false;
    bool m_entryLocked = false;
    QStringList m_clearableWhileLocked;
    std::function<bool(const GridRow&)> m_shaded;
};

} // namespace tz::evaluation
