#pragma once

#include "evaluation/common/exchangesave.h"

#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::evaluation {

class GradeGridModel;

// What this computer holds of one exchange file and has not sent yet, kept in the work database
// (attached as "trabajo", it outlives the run) so that no load, restart or killed program can make it
// look sent. Every edit records its entry in the same transaction as the edit itself; a save that sent
// the file forgets the entries it sent. An entry names a record of the file (a student, a student's
// day, a student's ability) and a field, and may carry the value the teacher gave, for the stores
// that do not outlive the run.
//
// A file's state is known once this computer has brought a server copy in under these rules. A file
// whose state is unknown (a work database of an older version, or one whose state tables were lost)
// counts as wholly unsent: before taking anything from the server, its caller records everything it
// holds of that file and then declares the state known (resolveUnknown).
class UnsentWork {
public:
    // `db` has the work database attached (tz::data::WorkTables); `file` is the exchange file's name.
    UnsentWork(QSqlDatabase db, QString file);

    const QString& file() const { return m_file; }
    const QSqlDatabase& database() const { return m_db; }

    struct Entry {
        QString key;
        QString field;
        QString value;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    bool isKnown() const;
    // When the state is unknown, records an entry for each of `held` (what this computer holds of the
    // file, its values included) and declares the state known; returns how many were recorded.
    int resolveUnknown(const QList<Entry>& held) const;
    // Declares the state known: what is not recorded has been sent.
    void setKnown() const;

    // Records an entry, replacing the one of the same record and field.
    void record(const Entry& entry) const;
    void record(const QString& key, const QString& field = {}, const QString& value = {}) const {
        record(Entry{key, field, value});
    }
    bool contains(const QString& key, const QString& field = {}) const;
    // The entries, by record and field.
    QList<Entry> entries() const;
    // The fields recorded for each record.
    QHash<QString, QSet<QString>> fieldsByKey() const;
    // Forgets an entry: what it recorded has been sent.
    void forget(const QString& key, const QString& field = {}) const;
    void forgetAll() const;

private:
    QSqlDatabase m_db;
    QString m_file;
};

// The unsent work of a window whose teacher edits a grid (GradeGridModel, one row per record of the
// file, keyed as the file's records are): what a save writes into the local store is recorded with
// the grid's values, put back into the grid after every load, and forgotten once a file holding it
// has been sent.

// Records the cells among `fields` that the teacher changed since the last load or save, with their
// values; in the caller's transaction, the one of the store's write.
void recordChangedCells(const UnsentWork& unsent, const GradeGridModel& grid, const QStringList& fields);
// Puts each unsent value into the cell it names (a row of the grid and one of `fields`), as a stored
// value; returns how many were put.
int restoreUnsentCells(const UnsentWork& unsent, GradeGridModel& grid, const QStringList& fields);
// The fields of `row` that a merge of another teacher's copy must leave as they are: those changed since
// the last load or save, and those not sent yet.
QStringList ownFields(const GradeGridModel& grid, int row, const QHash<QString, QSet<QString>>& unsent);
// The status line that says how much of the teacher's work kept on this computer is still to send.
QString unsentLine(int entries);
// After a file holding every row of the grid was sent: forgets the entries of those rows.
void forgetGridRows(const UnsentWork& unsent, const GradeGridModel& grid);
// After a file written from the grid was sent, for a window that owns only `fields` of a file that
// other windows also write, and whose save may take other teachers' values into the grid: forgets
// the entries among `fields` whose value the grid held as it was sent. Another window's entries, and
// a value the file did not carry, stay unsent.
void forgetSentCells(const UnsentWork& unsent, const GradeGridModel& grid, const QStringList& fields);

// The unsent work of a window that owns `fields` of the grid it loads from one exchange file, a file
// other teachers' windows may also send: opened at each load (the cells kept are put back into the
// grid), recorded before each save and at a session's end, and forgotten cell by cell once sent
// (forgetSentCells). Nothing is held before the first load or after reset().
class UnsentCells {
public:
    // After a load of `file` into `grid` from the server: the tables hold nothing of it from an earlier
    // run, so the state is known at once; the cells kept are put back into the grid. Returns how many.
    int open(QSqlDatabase db, const QString& file, GradeGridModel& grid, QStringList fields);
    void reset() { m_unsent.reset(); }
    bool isOpen() const { return m_unsent.has_value(); }

    // The grid's changed cells among the fields recorded; nothing when none is open.
    void keep(const GradeGridModel& grid) const;
    // A save records the changed cells before it begins and forgets the cells the sent file carried.
    // `grid` must outlive the save.
    void addTo(ExchangeSave::Steps& steps, const GradeGridModel& grid) const;
    // The cells not sent yet; 0 when none is open.
    int count() const;
    // The records that hold cells not sent yet; none when none is open.
    QSet<QString> keys() const;

    // Whether a window holds work not sent: `typed` now, or cells kept of the file it has `loaded`.
    // A store that cannot be read counts as holding some.
    bool holdsWork(bool typed, bool loaded) const;
    // At a session end: the grid's typed cells, when a file is loaded into it.
    void keepTyped(bool loaded, const GradeGridModel& grid) const;

private:
    std::optional<UnsentWork> m_unsent;
    QStringList m_fields;
};

} // namespace tz::evaluation
