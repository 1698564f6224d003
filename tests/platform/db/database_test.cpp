/*
 * Tests the database layer over Qt SQL: dbf tables imported into SQLite (read whole or streamed
 * from record bytes), the ES collation, identifier checks, nested transactions, a
 * dbf-to-SQLite-to-dbf round trip, file permissions and upsert. The Database fixture gives each
 * test an in-memory connection named "test". NestedTransactions opens one file through a writing
 * connection and a reading one, so a test can tell what is committed from what only the writer
 * sees. The dump and rows helpers read tables back as comparable text or numbers.
 */
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz;
using dbf::Field;
using dbf::FieldType;

namespace {

// A table with one field of each type the school tables use.
dbf::Table sampleTable() {
    dbf::Table table;
    table.version = 0x04;
    table.fields = {
        {QStringLiteral("NUMERO"), FieldType::Character, 6, 0},
        {QStringLiteral("ape1"), FieldType::Character, 25, 0},
        {QStringLiteral("F_NACI"), FieldType::Date, 8, 0},
        {QStringLiteral("repe"), FieldType::Logical, 1, 0},
        {QStringLiteral("N_HER"), FieldType::Numeric, 2, 0},
        {QStringLiteral("H_REDU"), FieldType::Float, 6, 2},
        {QStringLiteral("XHORASVISITA"), FieldType::Character, 50, 0},
        {QStringLiteral("observa"), FieldType::Memo, 10, 0},
    };
    // The first record carries non-ASCII text, a CRLF inside the memo and a two-decimal float. The
    // second leaves every field but NUMERO, ape1 and repe null or empty, so imports must handle
    // empties.
    table.records = {
        {QStringLiteral("000123"), QStringLiteral("Núñez"), QDate(2015, 2, 28), true, 2LL, 3.25,
         QStringLiteral("Martes 9:00–10:00"), QStringLiteral("Alérgica al «kiwi»\r\nsegunda línea")},
        {QStringLiteral("000124"), QStringLiteral("Peña"), QVariant(), false, QVariant(), QVariant(),
         QString(), QVariant()},
    };
    return table;
}

class Database : public ::testing::Test {
protected:
    void SetUp() override { db = db::openInMemory(QStringLiteral("test")); }
    void TearDown() override {
        // The fixture's handle is dropped first so that no copy of the named connection is alive
        // when db::close releases it.
        db = QSqlDatabase();
        db::close(QStringLiteral("test"));
    }
    QSqlDatabase db;
};

// Every column of `table` (named column0, column1...) as SQL text with its storage class, row by row.
QStringList dump(const QSqlDatabase& db, const QString& table, int columns) {
    // Each row becomes one string: for two columns the select list is quote(column0) || ':' ||
    // typeof(column0) || '|' || quote(column1) || ':' || typeof(column1). Rows therefore compare
    // both by value and by SQLite storage class, with NULL spelled out by quote().
    QStringList parts;
    for (int c = 0; c < columns; ++c)
        parts << QStringLiteral("quote(column%1) || ':' || typeof(column%1)").arg(c);
    QSqlQuery q = db::run(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                  .arg(parts.join(QStringLiteral(" || '|' || ")), table));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

} // namespace

// The bulk import from the record bytes stores, value for value and type for type, what the import
// of a table read whole stores.
TEST_F(Database, ImportFromRecordBytesMatchesTheImportOfTheTableRead) {
    dbf::Table table = sampleTable();
    table.fields << Field{QStringLiteral("veces"), FieldType::Integer, 4, 0}
                 << Field{QStringLiteral("media"), FieldType::Double, 8, 0}
                 << Field{QStringLiteral("momento"), FieldType::Timestamp, 8, 0}
                 << Field{QStringLiteral("nota"), FieldType::Numeric, 5, 0};
    // The third record appended below adds edge values: a blank-only string, the date 1-1-1, a
    // negative float, zero integers and a large Numeric.
    table.records[0] << -7 << 6.5 << QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 250)) << 12.5;
    table.records[1] << QVariant() << QVariant() << QVariant() << QVariant();
    table.records.append({QStringLiteral("\u20ac 1"), QStringLiteral("   "), QDate(1, 1, 1), QVariant(), -3LL,
                          -0.5, QStringLiteral("Œuvre ‰ — ™"), QString(), 0, 0.0, QVariant(), 99999LL});
    // Renaming every field to columnN lets dump address the columns of both imported tables by
    // position.
    for (qsizetype f = 0; f < table.fields.size(); ++f)
        table.fields[f].name = QStringLiteral("column%1").arg(f);
    const dbf::TableBytes bytes = dbf::writeToBytes(table, QStringLiteral("t.dbf"));

    // The same bytes go in two ways: parsed whole by readFromBytes and imported into "whole", or
    // streamed through a Reader by importRecords into "records", which returns the record count.
    db::importTable(db, dbf::readFromBytes(bytes.dbf, bytes.memo, QStringLiteral("t.dbf")),
                    QStringLiteral("whole"));
    dbf::Reader reader(bytes.dbf, bytes.memo, QStringLiteral("t.dbf"));
    EXPECT_EQ(db::importRecords(db, reader, QStringLiteral("records")), 3);
    const QStringList expected = dump(db, QStringLiteral("whole"), int(table.fields.size()));
    // Three rows guards against both tables coming out empty and so comparing equal.
    ASSERT_EQ(expected.size(), 3);
    EXPECT_EQ(dump(db, QStringLiteral("records"), int(table.fields.size())), expected);
}

// A value that does not read stops the import: the table of that name is as it was.
TEST_F(Database, ADamagedRecordLeavesTheTableAsItWas) {
    // The table already exists with 2 rows, so the failed import below must leave those rows in
    // place.
    db::importTable(db, sampleTable(), QStringLiteral("alumnos"));
    dbf::TableBytes bytes = dbf::writeToBytes(sampleTable(), QStringLiteral("t.dbf"));
    // The date of the first record is stored as the 8 digits "20150228". An offset of -1 would
    // mean it was not found, and 0 would fall in the header.
    const qsizetype date = bytes.dbf.indexOf("20150228");
    ASSERT_GT(date, 0);
    // The replacement keeps the 8-byte width, so only the date's content fails to read, not the
    // record layout.
    bytes.dbf.replace(date, 8, "2015-2-2");
    dbf::Reader reader(bytes.dbf, bytes.memo, QStringLiteral("t.dbf"));
    EXPECT_THROW(db::importRecords(db, reader, QStringLiteral("alumnos")), dbf::DbfError);
    QSqlQuery q = db::run(db, QStringLiteral("SELECT count(*) FROM alumnos"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
}

TEST_F(Database, ImportKeepsEveryValueUnderLowerCaseColumns) {
    // importTable returns the number of rows imported. The query names the columns in lower case,
    // which they must have taken.
    EXPECT_EQ(db::importTable(db, sampleTable(), QStringLiteral("alumnos")), 2);
    QSqlQuery q =
        db::run(db, QStringLiteral("SELECT numero, ape1, f_naci, repe, n_her, h_redu, xhorasvisita, observa "
                                   "FROM alumnos ORDER BY numero"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("000123"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Núñez"));
    // A date comes back as ISO text, and the logical true below as 1.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("2015-02-28"));
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_EQ(q.value(4).toLongLong(), 2);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 3.25);
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("Martes 9:00–10:00"));
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("Alérgica al «kiwi»\r\nsegunda línea"));
    ASSERT_TRUE(q.next());
    // In the second record the null date and the null N_HER stay null, while the false logical is
    // stored as 0 rather than null.
    EXPECT_TRUE(q.value(2).isNull());
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_TRUE(q.value(4).isNull());
}

TEST_F(Database, SpanishCollationPutsEnyeAfterNAndIgnoresAccents) {
    db::run(db, QStringLiteral("CREATE TABLE t (nombre TEXT)"));
    for (const char16_t* name : {u"Ortega", u"Ñúñez", u"Zamora", u"Nieto", u"Álvarez", u"Alonso", u"nuñez"})
        db::run(db, QStringLiteral("INSERT INTO t VALUES (?)"), {QString::fromUtf16(name)});
    QSqlQuery q = db::run(db, QStringLiteral("SELECT nombre FROM t ORDER BY nombre COLLATE ES"));
    QStringList order;
    while (q.next())
        order.append(q.value(0).toString());
    // Álvarez sorts beside Alonso as if its accent were absent ("alv" after "alo"). nuñez, with ñ
    // only inside, stays among the N words after Nieto, and Ñúñez, starting with Ñ, comes after
    // every N word.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Alonso"), QStringLiteral("Álvarez"),
                                  QStringLiteral("Nieto"), QStringLiteral("nuñez"), QStringLiteral("Ñúñez"),
                                  QStringLiteral("Ortega"), QStringLiteral("Zamora")}));
}

TEST_F(Database, NamesFromFilesNeverReachSqlUnchecked) {
    // Refused: a statement separator, a double quote, a leading digit, an empty name and a space.
    for (const char* bad : {"x; DROP TABLE y", "a\"b", "1abc", "", "ape 1"})
        EXPECT_THROW(db::checkedIdentifier(QString::fromLatin1(bad)), db::DbError) << bad;
    dbf::Table table = sampleTable();
    // Field names read from a file are checked as well as the table name passed in.
    table.fields[1].name = QStringLiteral("ape1\"); DROP TABLE t; --");
    EXPECT_THROW(db::importTable(db, table, QStringLiteral("alumnos")), db::DbError);
    EXPECT_THROW(db::importTable(db, sampleTable(), QStringLiteral("alumnos; --")), db::DbError);
}

TEST_F(Database, ATransactionNotCommittedLeavesNothing) {
    db::run(db, QStringLiteral("CREATE TABLE t (n INTEGER)"));
    {
        // Leaving the scope without commit() rolls the insert back.
        db::Transaction transaction(db);
        db::run(db, QStringLiteral("INSERT INTO t VALUES (?)"), {1});
    }
    EXPECT_FALSE(db::run(db, QStringLiteral("SELECT * FROM t")).next());
    // A failing statement throws DbError rather than returning an inactive query.
    EXPECT_THROW(db::run(db, QStringLiteral("SELECT * FROM missing")), db::DbError);
}

namespace {

// A database file with a second connection that sees only what has been committed.
class NestedTransactions : public ::testing::Test {
protected:
    void SetUp() override {
        // Both connections open the same file in the temporary folder.
        const QString path = dir.filePath(QStringLiteral("trabajo.sqlite"));
        db = db::openFile(path, QStringLiteral("writer"));
        reader = db::openFile(path, QStringLiteral("reader"));
        // The table is created outside any transaction, so the reader sees it from the start.
        db::run(db, QStringLiteral("CREATE TABLE t (n INTEGER)"));
    }
    void TearDown() override {
        db = reader = QSqlDatabase();
        db::close(QStringLiteral("writer"));
        db::close(QStringLiteral("reader"));
    }
    void insert(int n) { db::run(db, QStringLiteral("INSERT INTO t VALUES (?)"), {n}); }
    static QList<int> rows(const QSqlDatabase& connection) {
        QList<int> out;
        QSqlQuery q = db::run(connection, QStringLiteral("SELECT n FROM t ORDER BY n"));
        while (q.next())
            out.append(q.value(0).toInt());
        return out;
    }

    // The folder and its file are removed when the fixture is destroyed, after TearDown has closed
    // both connections.
    QTemporaryDir dir;
    QSqlDatabase db;
    QSqlDatabase reader;
};

} // namespace

TEST_F(NestedTransactions, OnlyTheOutermostCommitWrites) {
    {
        db::Transaction outer(db);
        insert(1);
        {
            db::Transaction inner(db);
            // Only a transaction opened inside another gets a savepoint name. An outermost one has
            // an empty name.
            EXPECT_FALSE(inner.savepoint().isEmpty());
            insert(2);
            // Committing the inner level keeps its rows within the outer transaction, but the
            // reader still sees nothing below.
            inner.commit();
        }
        EXPECT_EQ(rows(reader), QList<int>{});
        EXPECT_EQ(rows(db), (QList<int>{1, 2}));
        outer.commit();
    }
    EXPECT_EQ(rows(reader), (QList<int>{1, 2}));
    // The connection is free again: the next transaction is an outermost one.
    db::Transaction next(db);
    // Once the outer transaction has ended, a new one is outermost again: the nesting depth has
    // returned to zero.
    EXPECT_TRUE(next.savepoint().isEmpty());
}

TEST_F(NestedTransactions, AnInnerRollbackUndoesOnlyItsOwnPart) {
    {
        db::Transaction outer(db);
        insert(1);
        {
            // Not committed: only row 2 is rolled back, and the outer transaction goes on.
            db::Transaction inner(db);
            insert(2);
        }
        // The failing insert throws out of the block. The inner transaction's destructor then
        // rolls back row 3 during unwinding, and row 4 is still written afterwards.
        EXPECT_THROW(
            {
                db::Transaction inner(db);
                insert(3);
                db::run(db, QStringLiteral("INSERT INTO missing VALUES (1)"));
                inner.commit();
            },
            db::DbError);
        insert(4);
        outer.commit();
    }
    EXPECT_EQ(rows(reader), (QList<int>{1, 4}));
}

TEST_F(NestedTransactions, AnOuterRollbackUndoesCommittedInnerWork) {
    // The throw leaves the outer scope uncommitted, which undoes rows 1 and 2 even though the
    // inner level had committed.
    EXPECT_THROW(
        {
            db::Transaction outer(db);
            insert(1);
            {
                db::Transaction inner(db);
                insert(2);
                inner.commit();
            }
            throw db::DbError(QStringLiteral("fallo"));
        },
        db::DbError);
    EXPECT_EQ(rows(db), QList<int>{});
    db::Transaction next(db);
    EXPECT_TRUE(next.savepoint().isEmpty());
}

TEST_F(NestedTransactions, DeeperLevelsHaveTheirOwnSavepoints) {
    db::Transaction outer(db);
    insert(1);
    QStringList names;
    {
        // middle is never committed, so rows 2, 3 and 4 go with it when its scope ends, even
        // though inner and innermost committed.
        db::Transaction middle(db);
        names.append(middle.savepoint());
        insert(2);
        {
            db::Transaction inner(db);
            names.append(inner.savepoint());
            insert(3);
            {
                db::Transaction innermost(db);
                names.append(innermost.savepoint());
                insert(4);
                innermost.commit();
            }
            inner.commit();
        }
        // Rolled back here: the middle level takes the levels it holds with it.
    }
    {
        // A sibling opened at the same depth after the rollback still nests in outer, and its row
        // 5 survives. The result is therefore 1 and 5.
        db::Transaction sibling(db);
        insert(5);
        sibling.commit();
    }
    outer.commit();
    EXPECT_EQ(names.size(), 3);
    // Three distinct names across the three depths show that each level has its own savepoint.
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), 3) << names.join(u' ').toStdString();
    EXPECT_EQ(rows(reader), (QList<int>{1, 5}));
}

TEST_F(NestedTransactions, TransactionsOfOtherConnectionsDoNotNest) {
    QSqlDatabase other = db::openInMemory(QStringLiteral("other"));
    {
        db::Transaction outer(db);
        db::Transaction separate(other);
        // Nesting is kept per connection: an open transaction on db does not make this one a
        // savepoint.
        EXPECT_TRUE(separate.savepoint().isEmpty());
        db::run(other, QStringLiteral("CREATE TABLE u (n INTEGER)"));
        separate.commit();
    }
    // The query on u only runs if separate's commit kept the table.
    EXPECT_TRUE(db::run(other, QStringLiteral("SELECT * FROM u")).isActive());
    other = QSqlDatabase();
    db::close(QStringLiteral("other"));
}

TEST_F(NestedTransactions, AnOuterCommitWithAnInnerOneOpenIsRefused) {
    {
        db::Transaction outer(db);
        insert(1);
        // inner is declared after outer in the same scope, so it is destroyed first.
        db::Transaction inner(db);
        insert(2);
        // An outer commit is refused while a level inside it is open.
        EXPECT_THROW(outer.commit(), db::DbError);
        inner.commit();
        // A second commit of the same transaction is refused.
        EXPECT_THROW(inner.commit(), db::DbError);
    }
    // outer was never committed, so its destructor undoes rows 1 and 2.
    EXPECT_EQ(rows(db), QList<int>{});
}

TEST_F(Database, DbfToSqliteToDbfKeepsEveryValue) {
    QTemporaryDir dir;
    const dbf::Table original = sampleTable();
    const QString first = dir.filePath(QStringLiteral("alumnos.dbf"));
    dbf::write(first, original);
    db::importDbf(db, first, QStringLiteral("alumnos"));
    const QString second = dir.filePath(QStringLiteral("copia.dbf"));
    // The original table is passed along with the name, so the export can take the field layout
    // from it.
    db::exportDbf(db, QStringLiteral("alumnos"), original, second);

    const dbf::Table back = dbf::read(second);
    EXPECT_EQ(back.fields, original.fields);
    ASSERT_EQ(back.records.size(), original.records.size());
    for (qsizetype r = 0; r < original.records.size(); ++r)
        for (qsizetype c = 0; c < original.fields.size(); ++c) {
            const QVariant want = original.records[r][c];
            const QVariant got = back.records[r][c];
            // Null and empty text are treated as equal, since either may come back for an empty
            // field. Every other value, the false logical included, must come back exactly.
            if (want.isNull() || (want.typeId() == QMetaType::QString && want.toString().isEmpty()))
                EXPECT_TRUE(got.isNull() || got.toString().isEmpty()) << r << ' ' << c;
            else
                EXPECT_EQ(got, want) << r << ' ' << c;
        }
}

TEST(DatabaseFile, IsReadableByTheUserOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trabajo.sqlite"));
    {
        // The handle lives only in this block, so it is gone before the connection is closed
        // below.
        QSqlDatabase db = db::openFile(path, QStringLiteral("file"));
        db::run(db, QStringLiteral("CREATE TABLE codigos (clave TEXT, valor TEXT)"));
    }
    db::close(QStringLiteral("file"));
    // Only the group and other read bits are checked: both must be cleared.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});
}

TEST_F(Database, UpsertUpdatesTheMatchingRowOrInsertsOne) {
    db::run(db,
            QStringLiteral("CREATE TABLE eval (numero TEXT, anno TEXT, curso TEXT, n_eval TEXT, cno TEXT)"));
    const QVariantMap key = {{QStringLiteral("numero"), QStringLiteral("000123")},
                             {QStringLiteral("anno"), QStringLiteral("2026/2027")},
                             {QStringLiteral("curso"), QStringLiteral("P3")},
                             {QStringLiteral("n_eval"), QStringLiteral("1")}};
    // upsert returns true when it inserts a row and false when it updates the row matching every
    // key column.
    EXPECT_TRUE(db::upsert(db, QStringLiteral("eval"), key, {{QStringLiteral("cno"), QStringLiteral("SU")}}));
    EXPECT_FALSE(
        db::upsert(db, QStringLiteral("eval"), key, {{QStringLiteral("cno"), QStringLiteral("NT")}}));
    QVariantMap otherEvaluation = key;
    otherEvaluation[QStringLiteral("n_eval")] = QStringLiteral("2");
    // otherEvaluation differs from key in n_eval alone, so it inserts a second row, and its empty
    // value map leaves cno null.
    EXPECT_TRUE(db::upsert(db, QStringLiteral("eval"), otherEvaluation, {}));
    QSqlQuery q = db::run(db, QStringLiteral("SELECT n_eval, cno FROM eval ORDER BY n_eval"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("NT"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(1).isNull());
    EXPECT_FALSE(q.next());
    // Key column names are checked like any other identifier.
    EXPECT_THROW(db::upsert(db, QStringLiteral("eval"), {{QStringLiteral("numero; --"), 1}}, {}),
                 db::DbError);
}
