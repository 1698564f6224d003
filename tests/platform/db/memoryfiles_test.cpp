#include "platform/db/database.h"
#include "platform/db/memoryfiles.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

using tz::db::MemoryFile;

namespace {

QStringList texts(const QSqlDatabase& db, const QString& schema = QStringLiteral("main")) {
    QStringList out;
    QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT texto FROM %1.textos ORDER BY rowid").arg(schema));
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

// The bytes of a database holding `rows` texts, as a file of SQLite's would hold them.
QByteArray imageWith(int rows) {
    const std::shared_ptr<MemoryFile> file = MemoryFile::create({});
    {
        const QSqlDatabase db = tz::db::openUri(file->uri(), QStringLiteral("imagen"));
        tz::db::run(db, QStringLiteral("CREATE TABLE textos (texto TEXT)"));
        for (int i = 0; i < rows; ++i)
            tz::db::run(db, QStringLiteral("INSERT INTO textos VALUES (?)"),
                        {QStringLiteral("texto %1 ").arg(i).repeated(40)});
    }
    tz::db::close(QStringLiteral("imagen"));
    return file->takeChange().snapshot.bytes();
}

class MemoryFiles : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* name : {"uno", "dos", "imagen"})
            tz::db::close(QString::fromLatin1(name));
    }
};

} // namespace

// Connections that open or attach one memory file see one database, as with a file on disk; the file
// opens with the image it was made from.
TEST_F(MemoryFiles, ConnectionsShareOneDatabaseMadeFromAnImage) {
    const std::shared_ptr<MemoryFile> file = MemoryFile::create(imageWith(3));
    const QSqlDatabase first = tz::db::openUri(file->uri(), QStringLiteral("uno"));
    EXPECT_EQ(texts(first).size(), 3);
    const QSqlDatabase second = tz::db::openInMemory(QStringLiteral("dos"));
    tz::db::run(second, QStringLiteral("ATTACH DATABASE ? AS compartida"), {file->uri()});
    tz::db::run(second, QStringLiteral("INSERT INTO compartida.textos VALUES ('de la segunda')"));
    tz::db::run(first, QStringLiteral("INSERT INTO textos VALUES ('de la primera')"));
    EXPECT_EQ(texts(first).mid(3),
              (QStringList{QStringLiteral("de la segunda"), QStringLiteral("de la primera")}));
    EXPECT_EQ(texts(second, QStringLiteral("compartida")), texts(first));
    // A rolled-back transaction leaves nothing behind.
    tz::db::run(first, QStringLiteral("BEGIN"));
    tz::db::run(first, QStringLiteral("DELETE FROM textos"));
    tz::db::run(first, QStringLiteral("ROLLBACK"));
    EXPECT_EQ(texts(second, QStringLiteral("compartida")).size(), 5);
}

// What was written since the last state taken: a change only when some byte other than SQLite's
// change counter moved, and the snapshot taken stays as it was whatever is written after it.
TEST_F(MemoryFiles, AChangeIsWhatMovedAndASnapshotStaysAsTaken) {
    const QByteArray image = imageWith(200);
    const std::shared_ptr<MemoryFile> file = MemoryFile::create(image);
    EXPECT_FALSE(file->takeChange().changed) << "nothing written yet";
    const QSqlDatabase db = tz::db::openUri(file->uri(), QStringLiteral("uno"));
    EXPECT_EQ(texts(db).size(), 200);
    EXPECT_FALSE(file->takeChange().changed) << "reading writes nothing";

    // A write transaction that leaves every row as it was moves only the change counter.
    tz::db::run(db, QStringLiteral("UPDATE textos SET texto = texto"));
    EXPECT_FALSE(file->takeChange().changed);
    EXPECT_EQ(file->lastTaken().bytes().mid(100), image.mid(100));

    tz::db::run(db, QStringLiteral("UPDATE textos SET texto = 'cambiado' WHERE rowid = 150"));
    MemoryFile::Change change = file->takeChange();
    ASSERT_TRUE(change.changed);
    const QByteArray taken = change.snapshot.bytes();
    EXPECT_EQ(taken.size(), image.size());
    EXPECT_NE(taken, image);
    EXPECT_EQ(file->lastTaken().bytes(), taken);
    EXPECT_FALSE(file->takeChange().changed) << "taken once";

    // Later writes, a growth and a shrink, leave the snapshot taken before them as it was.
    tz::db::run(db, QStringLiteral("INSERT INTO textos SELECT texto FROM textos"));
    EXPECT_EQ(change.snapshot.bytes(), taken);
    change = file->takeChange();
    ASSERT_TRUE(change.changed);
    EXPECT_GT(change.snapshot.size(), qint64(taken.size()));
    tz::db::run(db, QStringLiteral("DELETE FROM textos"));
    tz::db::run(db, QStringLiteral("VACUUM"));
    const MemoryFile::Change emptied = file->takeChange();
    ASSERT_TRUE(emptied.changed);
    EXPECT_LT(emptied.snapshot.size(), qint64(taken.size()));
    EXPECT_GT(change.snapshot.size(), qint64(taken.size()));

    // Each snapshot is a database of its own that reads as it was taken.
    const std::shared_ptr<MemoryFile> copy = MemoryFile::create(taken);
    const QSqlDatabase other = tz::db::openUri(copy->uri(), QStringLiteral("dos"));
    EXPECT_EQ(texts(other).value(149), QStringLiteral("cambiado"));
    EXPECT_EQ(texts(other).size(), 200);
    EXPECT_TRUE(texts(db).isEmpty());
}

// Nothing is taken while a connection holds a commit half-way into the file: that commit takes it
// once whole.
TEST_F(MemoryFiles, NothingIsTakenWhileACommitIsOnItsWay) {
    const std::shared_ptr<MemoryFile> file = MemoryFile::create(imageWith(20));
    const QSqlDatabase db = tz::db::openUri(file->uri(), QStringLiteral("uno"));
    tz::db::run(db, QStringLiteral("PRAGMA cache_size = 1")); // spills to the file before the commit
    tz::db::run(db, QStringLiteral("BEGIN"));
    for (int i = 0; i < 50; ++i)
        tz::db::run(db, QStringLiteral("INSERT INTO textos VALUES (?)"), {QString(2000, u'x')});
    EXPECT_FALSE(file->takeChange().changed);
    tz::db::run(db, QStringLiteral("COMMIT"));
    const MemoryFile::Change change = file->takeChange();
    ASSERT_TRUE(change.changed);
    const std::shared_ptr<MemoryFile> copy = MemoryFile::create(change.snapshot.bytes());
    const QSqlDatabase other = tz::db::openUri(copy->uri(), QStringLiteral("dos"));
    EXPECT_EQ(texts(other).size(), 70);
}

// A name that is not a memory file of this process opens nothing.
TEST_F(MemoryFiles, AnUnknownNameOpensNothing) {
    EXPECT_THROW(tz::db::openUri(QStringLiteral("file:/tz-ninguno?vfs=tz-memoria"), QStringLiteral("uno")),
                 tz::db::DbError);
}
