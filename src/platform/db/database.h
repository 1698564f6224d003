#pragma once

#include "platform/dbf/dbf.h"
#include "platform/sys/error.h"

#include <functional>
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <string_view>

namespace tz::db {

// SQLite through Qt Sql. Values always travel as bound parameters; the only names put into SQL
// text are table and column names, and those pass `checkedIdentifier` first.

class DbError : public Error {
public:
    using Error::Error;
};

// The collation to name in every ORDER BY on people's names: Spanish order ("Ñ" after "N",
// accents ignored at the first level), which SQLite without ICU does not know.
inline constexpr auto kSpanishCollation = "ES";

// A private in-memory database under its own connection name (for data that must not touch disk):
// its temporary tables and sorts stay in memory too. It may attach databases by URI.
QSqlDatabase openInMemory(const QString& connectionName);
// A connection to the database a URI names (such as a memory file of ours, MemoryFile::uri()); its
// temporary tables and sorts stay in memory.
QSqlDatabase openUri(const QString& uri, const QString& connectionName);
// A database file, created when missing, readable by the user only.
QSqlDatabase openFile(const QString& path, const QString& connectionName);
// An existing database file, opened read-only: nothing is created, and nothing can be written.
QSqlDatabase openFileReadOnly(const QString& path, const QString& connectionName);
// Closes and forgets the connection (and its after-commit hook).
void close(const QString& connectionName);

// Runs `hook` after every commit on the connection: the outermost Transaction's, and every statement
// run() runs outside a transaction that is not a query. What it throws reaches the committing caller
// (the commit itself has happened). One hook per connection, until it is closed; an empty one removes it.
void setAfterCommit(const QSqlDatabase& db, std::function<void()> hook);

// Prepares and runs one statement with its values bound in order; throws DbError with the
// driver's text when it fails. The query is positioned before its first row.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

// An identifier (table or column name) made safe to put into SQL text: letters, digits and '_',
// not starting with a digit; returned double-quoted. Throws DbError otherwise.
QString checkedIdentifier(const QString& name);

// One write: rolls back unless committed. Transactions nest per connection, so that one user action
// is one commit whatever it calls: the first one taken on a connection begins the database
// transaction and its commit() commits everything done inside it; one taken while another is open on
// the same connection is a savepoint within it, which commit() keeps for the outer one to commit and
// which, destroyed uncommitted, undoes only its own part. Nested transactions end in the reverse order
// of their beginning (they live in nested scopes).
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

    // The savepoint of a nested transaction (unique among those open on the connection); empty for
    // the outermost one.
    const QString& savepoint() const { return m_savepoint; }

private:
    void end();

    QSqlDatabase m_db;
    QString m_savepoint;
    int m_level = 0; // 1 for the outermost transaction of the connection
    bool m_open = false;
};

// Updates the rows of `tableName` whose columns equal `key`, setting `values`; inserts one row of
// key and values when none matched. Returns true when a row was inserted.
bool upsert(const QSqlDatabase& db, const QString& tableName, const QVariantMap& key,
            const QVariantMap& values);

// Creates (replacing any table of that name) a table whose columns are the fields' names in lower case.
void createTable(const QSqlDatabase& db, const QString& tableName, const QList<dbf::Field>& fields);

// Imports a .dbf file into a new table `tableName` (lower-case column names, texts right-trimmed,
// dates as ISO "yyyy-MM-dd", logicals as 0/1). Returns the number of rows.
int importDbf(const QSqlDatabase& db, const QString& dbfPath, const QString& tableName);
// The same from a table already read.
int importTable(const QSqlDatabase& db, const dbf::Table& table, const QString& tableName);

// Changes the texts of chosen columns on their way from a .dbf into the database (the start-up
// deciphers the personal fields so). One filter serves one table.
class TextFilter {
public:
    struct Value {
        int column = 0;        // field index
        bool isText = false;   // false when the cell is empty (a memo pointing nowhere)
        std::string_view text; // the Windows-1252 bytes, trimmed as dbf::read() trims them
        bool replaced = false; // set by rewrite(): store `utf8` instead of the text
        QByteArray utf8;
    };
    virtual ~TextFilter() = default;
    // The fields whose texts pass through rewrite(), in the order the values come.
    virtual QList<int> columns() const = 0;
    // Called once for each record with the values of columns(), `replaced` cleared.
    virtual void rewrite(QList<Value>& values) = 0;
    // After the last record, before the table is committed: an exception here leaves the table as it
    // was before the import.
    virtual void finish() {}
};

// Imports the records of `reader` into a new table `tableName` as importTable() does, value by value
// from the record bytes to SQLite's own API (one prepared statement, one transaction, texts converted
// into one reused buffer). Throws dbf::DbfError for a value that does not read, DbError for the
// database, and whatever the filter throws; the table is then as it was. Returns the number of rows.
qint64 importRecords(const QSqlDatabase& db, dbf::Reader& reader, const QString& tableName,
                     TextFilter* filter = nullptr);

// Writes the rows of `tableName` into a .dbf with the header and fields of `layout` (its records are
// ignored), matching columns by name without regard to case. Atomic.
void exportDbf(const QSqlDatabase& db, const QString& tableName, const dbf::Table& layout,
               const QString& path);

} // namespace tz::db
