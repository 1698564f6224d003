#pragma once

#include "platform/sys/error.h"

#include <memory>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <string_view>

namespace tz::dbf {

// dBase tables (.dbf with .dbt memo files): our own reader and writer of levels III, IV and 7.
// Text is Windows-1252 on disk and QString in memory; numbers and dates are written without locale.

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Memo = 'M',
    Integer = 'I',       // level 7: 4-byte binary integer
    Double = 'O',        // level 7: 8-byte binary double
    Timestamp = '@',     // level 7: 8-byte timestamp
    AutoIncrement = '+', // level 7: 4-byte binary auto-increment
};

struct Field {
    QString name;
    FieldType type = FieldType::Character;
    int length = 0;
    int decimals = 0;

    friend bool operator==(const Field&, const Field&) = default;
};

// A cell is a QVariant:
//   C, M  -> QString, right-trimmed of blanks on read (an empty text reads as an empty QString)
//   N, F  -> qlonglong when decimals == 0, else double; blank on disk -> null QVariant
//            (a decimals-0 field holding a fraction, or a number beyond qlonglong, reads as double)
//   I, +  -> int; O -> double; @ -> QDateTime in local time; all-zero bytes on disk -> null QVariant
//   D     -> QDate; blank on disk -> null QVariant
//   L     -> bool; '?' or blank on disk -> null QVariant
// A null QVariant writes as blanks (or zero bytes for the binary types). On write, C and M take any
// value with a text form, N, F, I, + and O take numbers (or a number as text, with '.'), D takes QDate
// or QDateTime, @ QDateTime or QDate, L bool; characters that Windows-1252 lacks are written as '?'.
using Record = QList<QVariant>;

struct Table {
    // Header bytes kept as read so that a table written back looks like the one read:
    // the version byte (0x03 III, 0x83 III with memo, 0x04 level 7, 0x8B IV with memo, 0x8C 7 with memo...),
    // the MDX flag and the language driver id (and level 7's language driver name).
    quint8 version = 0x03;
    bool mdxFlag = false;
    quint8 languageDriver = 0x57; // ANSI (Windows-1252)
    QByteArray languageDriverName;
    QDate lastUpdate;

    QList<Field> fields;
    QList<Record> records; // deleted records are skipped on read

    int fieldIndex(const QString& name) const; // case-insensitive; -1 when absent
};

class DbfError : public Error {
public:
    using Error::Error;
};

// The bytes of a table's files; `memo` is null when the table has no memo fields.
struct TableBytes {
    QByteArray dbf;
    QByteArray memo;
};

// One value of a record as it is stored, read without building a QVariant (for bulk copies). Reading
// a cell checks it exactly as read() does; value() gives what read() would put in the record.
struct Cell {
    enum class Kind { Null, Text, Integer, Real, Date, Logical, Timestamp };
    Kind kind = Kind::Null;
    std::string_view text;   // Text: Windows-1252 bytes, trimmed as read() trims them; valid while the
                             // Reader lives
    qint64 integer = 0;      // Integer; Logical: 1 true, 0 false
    double real = 0;         // Real
    QDate date;              // Date
    qint64 milliseconds = 0; // Timestamp: milliseconds since the day before 1 January of year 1
};

// The cell as read() puts it in a record.
QVariant value(const Cell& cell, const Field& field);

class MemoReader;

// A table read record by record: the header is checked when the reader is made, each value when it is
// asked for. Holds the file's bytes (and the memo file's) while it lives.
class Reader {
public:
    // `memo` is the .dbt's contents, or a null QByteArray when there is none; `name` names the table in
    // messages. Throws DbfError as readFromBytes() does.
    Reader(const QByteArray& dbf, const QByteArray& memo, const QString& name);
    // The table at `path` with its memo file beside it; throws DbfError as read() does.
    static Reader open(const QString& path);
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    // The header's values and the fields; no records.
    const Table& header() const { return m_table; }
    const QList<Field>& fields() const { return m_table.fields; }
    qint64 recordLength() const { return m_recordLength; }
    // Records as the header counts them, deleted ones included.
    qint64 recordCount() const { return m_recordCount; }

    // Moves to the next live record, skipping deleted ones; false after the last. Throws DbfError when
    // a record has neither mark.
    bool next();
    // The record read last, counted from 1 among all the records of the file.
    qint64 recordNumber() const { return m_record; }
    // Field `index` of the current record. Throws DbfError naming the record and the field when the
    // value is not one of its type.
    Cell cell(int index);

private:
    Reader(const QByteArray& dbf, const QByteArray* memo, const QString& name, const QString& memoName);

    QByteArray m_dbf;
    QString m_name;
    Table m_table;
    qint64 m_headerLength = 0;
    qint64 m_recordLength = 0;
    qint64 m_recordCount = 0;
    QList<int> m_offsets; // of each field within a record
    std::unique_ptr<MemoReader> m_memo;
    qint64 m_record = 0;
    const char* m_current = nullptr;
};

// Whether the table's header asks for a memo file. Throws DbfError for a header that cannot be read.
bool hasMemoFields(const QByteArray& dbf);

// Reads every value of the table as read() does, keeping none: a table that passes reads whole.
// Throws DbfError as readFromBytes() does.
void check(const QByteArray& dbf, const QByteArray& memo, const QString& name);

// Reads the whole table (and its memo file when the header says it has one).
// Throws DbfError naming the file on any fault: truncated file, impossible header, bad memo block.
Table read(const QString& path);

// Writes the table atomically (and its .dbt memo file beside it, with the spelling it has on disk, when
// the table has memo fields; both files are complete before either replaces its old one). The level comes
// from `table.version`, raised to level 7 when a field name is longer than 10 characters or a level-7 type is
// used. Throws DbfError when a value does not fit its field.
void write(const QString& path, const Table& table);

// read() and write() without files. `memo` is the .dbt's contents, or a null QByteArray when there is
// no .dbt; `name` is the table's path, used in messages (and in the .dbt header when writing).
Table readFromBytes(const QByteArray& dbf, const QByteArray& memo, const QString& name);
TableBytes writeToBytes(const Table& table, const QString& name);

// The table's file in `folder` for a name like "alumnos" or "Alumnos.dbf", found without regard to case;
// an empty string when there is none.
QString findTable(const QString& folder, const QString& name);

} // namespace tz::dbf
