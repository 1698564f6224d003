#pragma once

#include "recordtablemodel.h"
#include "studentrecords.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QSqlDatabase>

namespace tz::students {

// The enrolments (`historia`) of one student as an editable grid. A change is kept in the grid until
// a change of one of the flagged columns (the enrolment's state, and in some grids its repetition,
// promotion or record flag) writes every changed row of the student at once, in one transaction;
// until then hasPendingChanges() tells the window to ask before the changes are dropped. Deleting an
// enrolment is written at once, in a transaction of its own.
class EnrolmentModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum class Kind {
        Primary,         // special education, pre-school and primary of the current students
        Secondary,       // lower secondary of the current students
        FormerPrimary,   // the same of a student who left
        FormerSecondary, // lower secondary of a student who left
    };
    struct Column {
        QString field;
        QString title;
        RecordColumn::Kind kind = RecordColumn::Kind::Text;
        bool editable = false;
        bool flagged = false;
        bool hidden = false;
        QStringList pickList; // the values a pick-list column offers
        QString lookupTable;  // the reference table whose texts a code column shows
        QString lookupKey = QStringLiteral("clave");
        QString lookupText = QStringLiteral("literal");
    };

    EnrolmentModel(const QSqlDatabase& db, Kind kind, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    const QList<Column>& columns() const { return m_columns; }
    int columnOf(const QString& field) const;
    // The (code, text) pairs a column offers: its pick list or its reference table.
    records::Choices choices(int column) const;

    // Reads the student's enrolments, dropping whatever was not written.
    void load(const QString& numero);
    const QString& numero() const { return m_numero; }
    bool hasPendingChanges() const { return !m_changed.isEmpty(); }
    // Writes every changed row (throws tz::Error; the changes stay then in the grid).
    void apply();
    // Deletes the enrolment at once (throws tz::Error; the grid stays as it was).
    void removeEnrolment(int row);
    // Makes the centre, year, course, group and promotion read-only for the rest of the model's life.
    void lockKeyColumns();
    // Rows of this school year are drawn on their own background.
    void setCurrentYear(const QString& schoolYear) { m_currentYear = schoolYear; }

    // The enrolment mask of a row, kept in the grid like an unflagged column.
    QString mask(int row) const;
    void setMask(int row, const QString& typed);
    QString value(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // A write failed; the message is for the user.
    void writeFailed(const QString& message);

private:
    void store(int row, const QString& field, const QVariant& value, bool flagged);

    QSqlDatabase m_db;
    Kind m_kind;
    QList<Column> m_columns;
    QStringList m_selected; // the columns read
    QStringList m_written;  // the columns an update writes
    QString m_numero;
    QString m_currentYear;
    QList<QVariantMap> m_rows;
    QList<QVariantMap> m_original;
    QSet<int> m_changed;
    QHash<int, records::Choices> m_choices;
};

} // namespace tz::students
