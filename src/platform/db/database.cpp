/*
 * Wraps Qt's SQLite driver for the rest of the program. Connections open through one helper that
 * refuses a name already in use and registers a Spanish collation. Every statement goes through
 * run, which prepares it, binds values in order and throws DbError on failure. Transaction nests
 * by keeping a per-thread level count for each connection name: it uses BEGIN at level 1 and
 * savepoints deeper down. A connection's after-commit hook fires when a level-1 commit, or a
 * statement outside any transaction, completes. The rest maps .dbf fields and cells to SQLite
 * values and back, for importing and exporting tables.
 */
#include "database.h"

#include "platform/sys/windows1252.h"

#include <algorithm>
#include <memory>
#include <QCollator>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

namespace tz::db {

namespace {

// How many transactions are open on each connection, by connection name. A connection is used only
// by the thread that opened it.
QHash<QString, int>& openTransactions() {
    // thread_local because each connection is used only by its own thread, so no lock is needed.
    thread_local QHash<QString, int> levels;
    return levels;
}

// The after-commit hooks, by connection name; connections of any thread.
QMutex& hooksMutex() {
    static QMutex mutex;
    return mutex;
}
QHash<QString, std::function<void()>>& hooks() {
    static QHash<QString, std::function<void()>> byName;
    return byName;
}

// The hook is copied under the lock and called outside it, so a hook that runs statements or sets
// a hook does not block on the mutex.
void afterCommit(const QSqlDatabase& db) {
    std::function<void()> hook;
    {
        const QMutexLocker locker(&hooksMutex());
        hook = hooks().value(db.connectionName());
    }
    if (hook)
        hook();
}

// The collation is registered as aligned UTF-16 in native order, so SQLite passes UTF-16 text with
// byte counts; halving the counts gives the code units that QCollator compares.
int compareSpanish(void* context, int leftBytes, const void* left, int rightBytes, const void* right) {
    const auto* collator = static_cast<const QCollator*>(context);
    const QStringView a(static_cast<const char16_t*>(left), leftBytes / 2);
    const QStringView b(static_cast<const char16_t*>(right), rightBytes / 2);
    return collator->compare(a, b);
}

// SQLite calls this when the collation is replaced or the connection closes, and it deletes the
// collator that SQLite owns.
void destroyCollator(void* context) {
    delete static_cast<QCollator*>(context);
}

// The SQLite connection under Qt's driver.
sqlite3* connectionOf(const QSqlDatabase& db) {
    // An invalid handle and a null pointer both end in DbError, so callers only ever get a live
    // connection.
    const QVariant handle = db.driver()->handle();
    sqlite3* connection = handle.isValid() ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
    if (!connection)
        throw DbError(QStringLiteral("No se puede preparar la base de datos %1.").arg(db.connectionName()));
    return connection;
}

void registerSpanishCollation(const QSqlDatabase& db) {
    sqlite3* connection = connectionOf(db);
    // Numeric mode compares runs of digits by value, so "P9" sorts before "P10".
    auto collator = std::make_unique<QCollator>(QLocale(QLocale::Spanish, QLocale::Spain));
    collator->setNumericMode(true);
    if (sqlite3_create_collation_v2(connection, kSpanishCollation, SQLITE_UTF16_ALIGNED, collator.get(),
                                    compareSpanish, destroyCollator) != SQLITE_OK)
        throw DbError(QStringLiteral("No se puede preparar la base de datos %1.").arg(db.connectionName()));
    collator.release(); // owned by SQLite from here on
}

// Opening under a name already in Qt's registry throws instead of replacing that connection. On an
// open failure, the error text is read first; then the handle is dropped so that removeDatabase
// finds the connection unused and the name can be tried again.
QSqlDatabase open(const QString& name, const QString& connectionName, const QString& options = {}) {
    if (QSqlDatabase::contains(connectionName))
        throw DbError(QStringLiteral("La base de datos %1 ya está abierta.").arg(connectionName));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(name);
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(QStringLiteral("No se puede abrir la base de datos %1: %2").arg(name, reason));
    }
    registerSpanishCollation(db);
    return db;
}

// Numeric and Float become INTEGER with no decimals and REAL otherwise, so N(5,0) is INTEGER and
// N(8,2) is REAL. Logicals are stored as 0/1 integers, and dates and timestamps as text.
QString sqlType(const dbf::Field& field) {
    switch (field.type) {
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float:
        return field.decimals == 0 ? QStringLiteral("INTEGER") : QStringLiteral("REAL");
    case dbf::FieldType::Integer:
    case dbf::FieldType::AutoIncrement:
    case dbf::FieldType::Logical:
        return QStringLiteral("INTEGER");
    case dbf::FieldType::Double:
        return QStringLiteral("REAL");
    case dbf::FieldType::Character:
    case dbf::FieldType::Memo:
    case dbf::FieldType::Date:
    case dbf::FieldType::Timestamp:
        break;
    }
    return QStringLiteral("TEXT");
}

// Dates become yyyy-MM-dd text, date-times become ISO text with milliseconds, and booleans become
// 1 or 0; other values pass through unchanged.
QVariant toSql(const QVariant& value) {
    if (value.isNull())
        return QVariant(QMetaType(QMetaType::QString)); // a null of a known type binds as NULL
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

[[noreturn]] void badValue(const QString& table, const dbf::Field& field, const QVariant& value) {
    throw DbError(
        QStringLiteral("El valor «%1» de la columna %2 de la tabla %3 no vale para un campo de tipo %4.")
            .arg(value.toString(), field.name, table, QChar(char(field.type))));
}

// Reads a stored value back as the field's .dbf type. A conversion that fails, such as the text
// "abc" in a Numeric column, throws through badValue. Blank date text reads as null. Only the
// first ten characters of a date are parsed, so a date stored with a time part still reads. A
// Logical is true for any nonzero integer.
QVariant fromSql(const QString& table, const dbf::Field& field, const QVariant& value) {
    if (value.isNull())
        return {};
    bool ok = true;
    QVariant result;
    switch (field.type) {
    case dbf::FieldType::Character:
    case dbf::FieldType::Memo:
        return value.toString();
    case dbf::FieldType::Date: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return {};
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        if (!date.isValid())
            badValue(table, field, value);
        return date;
    }
    case dbf::FieldType::Timestamp: {
        const QDateTime stamp = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!stamp.isValid())
            badValue(table, field, value);
        return stamp;
    }
    case dbf::FieldType::Logical:
        result = value.toInt(&ok) != 0;
        break;
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float:
        if (field.decimals == 0)
            result = value.toLongLong(&ok);
        else
            result = value.toDouble(&ok);
        break;
    case dbf::FieldType::Integer:
    case dbf::FieldType::AutoIncrement:
        result = value.toInt(&ok);
        break;
    case dbf::FieldType::Double:
        result = value.toDouble(&ok);
        break;
    }
    if (!ok)
        badValue(table, field, value);
    return result;
}

} // namespace

// temp_store = MEMORY keeps SQLite's temporary tables and indices in memory.
QSqlDatabase openInMemory(const QString& connectionName) {
    QSqlDatabase db = open(QStringLiteral(":memory:"), connectionName, QStringLiteral("QSQLITE_OPEN_URI"));
    run(db, QStringLiteral("PRAGMA temp_store = MEMORY"));
    return db;
}

QSqlDatabase openUri(const QString& uri, const QString& connectionName) {
    QSqlDatabase db = open(uri, connectionName, QStringLiteral("QSQLITE_OPEN_URI"));
    run(db, QStringLiteral("PRAGMA temp_store = MEMORY"));
    return db;
}

// Whether the file existed is checked before opening, because opening creates it. Only a file
// created here is narrowed to owner read and write; an existing file keeps its permissions.
QSqlDatabase openFile(const QString& path, const QString& connectionName) {
    const bool existed = QFile::exists(path);
    QSqlDatabase db = open(path, connectionName);
    if (!existed)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return db;
}

// The existence check gives its own message, since a read-only open cannot create the file.
QSqlDatabase openFileReadOnly(const QString& path, const QString& connectionName) {
    if (!QFile::exists(path))
        throw DbError(QStringLiteral("No se puede abrir la base de datos %1: no existe.").arg(path));
    return open(path, connectionName, QStringLiteral("QSQLITE_OPEN_READONLY"));
}

// An empty hook removes the connection's entry, so afterCommit then finds nothing to call.
void setAfterCommit(const QSqlDatabase& db, std::function<void()> hook) {
    const QMutexLocker locker(&hooksMutex());
    if (hook)
        hooks().insert(db.connectionName(), std::move(hook));
    else
        hooks().remove(db.connectionName());
}

// The hook is removed first, so nothing fires for a closed name. The local handle lives in its own
// block so that it is destroyed before removeDatabase, which expects no handle still in use.
// database(name, false) looks the connection up without opening it.
void close(const QString& connectionName) {
    {
        const QMutexLocker locker(&hooksMutex());
        hooks().remove(connectionName);
    }
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// Values bind by position in list order, so they must follow the order of the ? marks. Prepare and
// exec failures both throw with the driver's text. Inside a Transaction autocommit is off, so the
// hook waits for the level-1 commit rather than firing for each statement; a SELECT never fires
// it.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw DbError(QStringLiteral("Error de la base de datos: %1").arg(query.lastError().text()));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DbError(QStringLiteral("Error de la base de datos: %1").arg(query.lastError().text()));
    // A statement outside any transaction has committed by now.
    if (!query.isSelect() && sqlite3_get_autocommit(connectionOf(db)) != 0)
        afterCommit(db);
    return query;
}

// Guards names pasted into SQL text: a letter or underscore, then letters, digits or underscores,
// returned in double quotes. So anno comes back quoted, while "a b", "1x" or an empty name throw.
QString checkedIdentifier(const QString& name) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!valid.match(name).hasMatch())
        throw DbError(QStringLiteral("El nombre «%1» no vale como nombre de tabla o de columna.").arg(name));
    return u'"' + name + u'"';
}

// The level is one above the connection's current count. Level 1 begins a real transaction through
// the driver; deeper levels open a savepoint, so three nested Transactions give BEGIN, tz_level_2
// and tz_level_3. The count is stored only after BEGIN or SAVEPOINT succeeds, so a failed start
// leaves it unchanged.
Transaction::Transaction(const QSqlDatabase& db) : m_db(db) {
    const int level = openTransactions().value(m_db.connectionName()) + 1;
    if (level == 1) {
        if (!m_db.transaction())
            throw DbError(
                QStringLiteral("No se puede empezar una transacción: %1").arg(m_db.lastError().text()));
    } else {
        // The level names it: a savepoint of that name is never open twice on the connection.
        m_savepoint = QStringLiteral("tz_level_%1").arg(level);
        run(m_db, QStringLiteral("SAVEPOINT ") + m_savepoint);
    }
    openTransactions().insert(m_db.connectionName(), level);
    m_level = level;
    m_open = true;
}

// An uncommitted Transaction rolls back when destroyed, so leaving its scope by an exception
// undoes its work. For a savepoint, ROLLBACK TO leaves the savepoint open, so RELEASE follows to
// remove it.
Transaction::~Transaction() {
    if (!m_open)
        return;
    if (m_savepoint.isEmpty()) {
        m_db.rollback();
    } else {
        try {
            run(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
            run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        } catch (const DbError&) {
            // Only when SQLite has already rolled the whole transaction back: then the outermost
            // commit fails and says so.
        }
    }
    end();
}

// Committing while an inner Transaction is still open throws, because the count is then above this
// one's level. Only the level-1 commit makes work durable, so only it calls the hook. It does so
// after end, so that a hook which starts a Transaction begins at level 1.
void Transaction::commit() {
    if (!m_open)
        throw DbError(QStringLiteral("No se pueden guardar los cambios: la transacción ya terminó."));
    if (openTransactions().value(m_db.connectionName()) != m_level)
        throw DbError(QStringLiteral(
            "No se pueden guardar los cambios: queda abierta una transacción dentro de esta."));
    if (m_savepoint.isEmpty()) {
        if (!m_db.commit())
            throw DbError(
                QStringLiteral("No se pueden guardar los cambios: %1").arg(m_db.lastError().text()));
        end();
        afterCommit(m_db);
        return;
    }
    // Releasing merges the savepoint's work into the enclosing transaction; nothing is durable
    // yet, so no hook fires.
    run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    end();
}

// With a level-1 and a level-2 Transaction open, the inner one ending stores min(2, 1) = 1. The
// outer one ending then computes min(1, 0) = 0, which removes the entry.
void Transaction::end() {
    m_open = false;
    // Never above this one's own level minus one, also when an outer one ended first.
    const int below = std::min(openTransactions().value(m_db.connectionName()), m_level - 1);
    if (below > 0)
        openTransactions().insert(m_db.connectionName(), below);
    else
        openTransactions().remove(m_db.connectionName());
}

// Returns true when a row was inserted, and false when a row with the key already existed. With
// values, an UPDATE is tried first, and any affected row means the row existed; with no values, a
// SELECT tests for the key. The UPDATE binds the SET values before the key values, matching the
// order of their marks.
bool upsert(const QSqlDatabase& db, const QString& tableName, const QVariantMap& key,
            const QVariantMap& values) {
    if (key.isEmpty())
        throw DbError(QStringLiteral("Falta la clave para escribir en la tabla %1.").arg(tableName));
    const QString table = checkedIdentifier(tableName);
    QStringList conditions;
    QVariantList keyValues;
    for (auto it = key.cbegin(); it != key.cend(); ++it) {
        conditions.append(checkedIdentifier(it.key()) + QStringLiteral(" = ?"));
        keyValues.append(toSql(it.value()));
    }
    const QString where = conditions.join(QStringLiteral(" AND "));
    if (!values.isEmpty()) {
        QStringList assignments;
        QVariantList bound;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            assignments.append(checkedIdentifier(it.key()) + QStringLiteral(" = ?"));
            bound.append(toSql(it.value()));
        }
        const QSqlQuery update = run(db,
                                     QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                         .arg(table, assignments.join(QStringLiteral(", ")), where),
                                     bound + keyValues);
        if (update.numRowsAffected() > 0)
            return false;
    } else if (run(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(table, where), keyValues)
                   .next()) {
        return false;
    }
    QVariantMap row = values;
    // Key entries overwrite entries of values with the same name, so the inserted row always
    // carries the key.
    row.insert(key);
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        columns.append(checkedIdentifier(it.key()));
        marks.append(QStringLiteral("?"));
        bound.append(toSql(it.value()));
    }
    run(db,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        bound);
    return true;
}

// Names are lowercased before the duplicate check, so "NOMBRE" and "nombre" count as the same
// column. An existing table of that name is dropped with its rows. A field list with no fields
// throws before anything is dropped.
void createTable(const QSqlDatabase& db, const QString& tableName, const QList<dbf::Field>& fields) {
    const QString table = checkedIdentifier(tableName);
    QStringList columns;
    QStringList seen;
    for (const dbf::Field& field : fields) {
        const QString name = field.name.toLower();
        if (seen.contains(name))
            throw DbError(QStringLiteral("La tabla %1 tiene dos columnas llamadas %2.").arg(tableName, name));
        seen.append(name);
        columns.append(checkedIdentifier(name) + u' ' + sqlType(field));
    }
    if (columns.isEmpty())
        throw DbError(QStringLiteral("La tabla %1 no tiene columnas.").arg(tableName));
    run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    run(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", "))));
}

// Runs in one Transaction, so the drop, the create and all inserts are undone together if any
// record fails. A record shorter than the field list binds null for its missing cells.
int importTable(const QSqlDatabase& db, const dbf::Table& table, const QString& tableName) {
    Transaction transaction(db);
    createTable(db, tableName, table.fields);
    QStringList marks;
    marks.fill(QStringLiteral("?"), table.fields.size());
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                            .arg(checkedIdentifier(tableName), marks.join(QStringLiteral(", ")))))
        throw DbError(QStringLiteral("Error de la base de datos: %1").arg(insert.lastError().text()));
    for (const dbf::Record& record : table.records) {
        for (int i = 0; i < table.fields.size(); ++i)
            insert.bindValue(i, toSql(i < record.size() ? record.at(i) : QVariant()));
        if (!insert.exec())
            throw DbError(
                QStringLiteral("Error al copiar la tabla %1: %2").arg(tableName, insert.lastError().text()));
    }
    transaction.commit();
    return int(table.records.size());
}

namespace {

// "yyyy-MM-dd", as QDate::toString(Qt::ISODate) writes the dates that a .dbf can hold (years 1 to 9999).
qsizetype writeIsoDate(const QDate& date, char* out) {
    // put writes digits from the right, so month 3 becomes "03", then moves out past them; out is
    // this function's own copy of the caller's pointer.
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[i] = char('0' + value % 10);
            value /= 10;
        }
        out += digits;
    };
    put(date.year(), 4);
    *out++ = '-';
    put(date.month(), 2);
    *out++ = '-';
    put(date.day(), 2);
    return 10;
}

constexpr qsizetype kIsoDateLength = 10;
// A text of n Windows-1252 bytes takes at most 3n bytes in UTF-8.
constexpr qsizetype kUtf8PerByte = 3;

} // namespace

// Uses the SQLite API directly, with one prepared INSERT reused for every record and freed by the
// unique_ptr on any exit. Text cells are converted from Windows-1252 straight into texts and bound
// with SQLITE_STATIC, so the buffer must not move while a record's values are bound. The whole
// copy is one Transaction, so a failing record undoes the whole table.
qint64 importRecords(const QSqlDatabase& db, dbf::Reader& reader, const QString& tableName,
                     TextFilter* filter) {
    const QList<dbf::Field>& fields = reader.fields();
    Transaction transaction(db);
    createTable(db, tableName, fields);
    sqlite3* connection = connectionOf(db);
    QStringList marks;
    marks.fill(QStringLiteral("?"), fields.size());
    const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                               .arg(checkedIdentifier(tableName), marks.join(QStringLiteral(", ")))
                               .toUtf8();
    const auto failure = [&] {
        return DbError(QStringLiteral("Error al copiar la tabla %1: %2")
                           .arg(tableName, QString::fromUtf8(sqlite3_errmsg(connection))));
    };
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()), &prepared, nullptr) != SQLITE_OK)
        throw failure();
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> insert(prepared, &sqlite3_finalize);

    QList<TextFilter::Value> filtered;
    // Maps a column to its slot in filtered, or to -1 for columns the filter does not touch.
    QList<int> filteredAt(fields.size(), -1);
    if (filter) {
        for (const int column : filter->columns()) {
            filteredAt[column] = int(filtered.size());
            TextFilter::Value value;
            value.column = column;
            filtered.append(value);
        }
    }

    QList<dbf::Cell> cells(fields.size());
    // The texts of one record in UTF-8, bound without copies: the buffer only grows, and only
    // between records.
    std::vector<char> texts(64);
    qint64 rows = 0;
    while (reader.next()) {
        // needed is an upper bound for the record's bytes: three per source byte of text and ten
        // per date. For example, text cells of 10 and 4 bytes plus one date need 30 + 12 + 10 =
        // 52.
        qsizetype needed = 0;
        for (int f = 0; f < fields.size(); ++f) {
            const dbf::Cell& cell = cells[f] = reader.cell(f);
            if (cell.kind == dbf::Cell::Kind::Text)
                needed += kUtf8PerByte * qsizetype(cell.text.size());
            else if (cell.kind == dbf::Cell::Kind::Date)
                needed += kIsoDateLength;
        }
        if (filter) {
            for (TextFilter::Value& value : filtered) {
                const dbf::Cell& cell = cells[value.column];
                value.isText = cell.kind == dbf::Cell::Kind::Text;
                value.text = cell.text;
                value.replaced = false;
            }
            // The filter sees the record's current texts and may replace them. Replaced values are
            // bound from their own utf8 bytes, which the step below uses before the next rewrite.
            filter->rewrite(filtered);
        }
        // The buffer grows before out is taken and before anything is bound, because a resize can
        // move the buffer.
        if (qsizetype(texts.size()) < needed)
            texts.resize(size_t(needed));
        char* out = texts.data();

        for (int f = 0; f < fields.size(); ++f) {
            const int parameter = f + 1;
            const dbf::Cell& cell = cells[f];
            int bound = SQLITE_OK;
            if (filteredAt[f] >= 0 && filtered[filteredAt[f]].replaced) {
                const QByteArray& utf8 = filtered[filteredAt[f]].utf8;
                bound = sqlite3_bind_text(insert.get(), parameter, utf8.constData(), int(utf8.size()),
                                          SQLITE_STATIC);
            } else {
                switch (cell.kind) {
                case dbf::Cell::Kind::Null:
                    bound = sqlite3_bind_null(insert.get(), parameter);
                    break;
                case dbf::Cell::Kind::Text: {
                    const qsizetype size = sys::windows1252ToUtf8(cell.text, out);
                    bound = sqlite3_bind_text(insert.get(), parameter, out, int(size), SQLITE_STATIC);
                    out += size;
                    break;
                }
                case dbf::Cell::Kind::Integer:
                case dbf::Cell::Kind::Logical:
                    bound = sqlite3_bind_int64(insert.get(), parameter, cell.integer);
                    break;
                case dbf::Cell::Kind::Real:
                    bound = sqlite3_bind_double(insert.get(), parameter, cell.real);
                    break;
                case dbf::Cell::Kind::Date: {
                    const qsizetype size = writeIsoDate(cell.date, out);
                    bound = sqlite3_bind_text(insert.get(), parameter, out, int(size), SQLITE_STATIC);
                    out += size;
                    break;
                }
                case dbf::Cell::Kind::Timestamp: {
                    const QByteArray text =
                        toSql(dbf::value(cell, fields.at(f))).toString().toUtf8(); // rare: no fast path
                    bound = sqlite3_bind_text(insert.get(), parameter, text.constData(), int(text.size()),
                                              SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            if (bound != SQLITE_OK)
                throw failure();
        }
        // SQLITE_DONE is the only success for an INSERT; anything else throws, and the Transaction
        // rolls back.
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw failure();
        // Reset makes the statement runnable again; every parameter is rebound for the next
        // record, so no old binding carries over.
        sqlite3_reset(insert.get());
        ++rows;
    }
    if (filter)
        filter->finish();
    transaction.commit();
    return rows;
}

int importDbf(const QSqlDatabase& db, const QString& dbfPath, const QString& tableName) {
    dbf::Reader reader = dbf::Reader::open(dbfPath);
    return int(importRecords(db, reader, tableName));
}

// Writes the table's rows to a .dbf file with the layout's fields. Each field takes the column of
// the same name, matched ignoring case. A field with no column is written empty, and columns with
// no field are left out. The layout's own records are replaced by the query's rows.
void exportDbf(const QSqlDatabase& db, const QString& tableName, const dbf::Table& layout,
               const QString& path) {
    QSqlQuery query = run(db, QStringLiteral("SELECT * FROM %1").arg(checkedIdentifier(tableName)));
    const QSqlRecord columns = query.record();
    QList<int> columnOfField;
    for (const dbf::Field& field : layout.fields) {
        int found = -1;
        for (int c = 0; c < columns.count() && found < 0; ++c)
            if (columns.fieldName(c).compare(field.name, Qt::CaseInsensitive) == 0)
                found = c;
        columnOfField.append(found);
    }
    dbf::Table out = layout;
    out.records.clear();
    while (query.next()) {
        dbf::Record record;
        record.reserve(layout.fields.size());
        for (int i = 0; i < layout.fields.size(); ++i) {
            const int column = columnOfField.at(i);
            record.append(column < 0 ? QVariant()
                                     : fromSql(tableName, layout.fields.at(i), query.value(column)));
        }
        out.records.append(std::move(record));
    }
    dbf::write(path, out);
}

} // namespace tz::db
