#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "support/editedarchive.h"
#include "support/unwritablefolder.h"
#include "support/writemoments.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <utility>

using tz::db::EncryptedDatabase;
using Mode = tz::db::EncryptedDatabase::Mode;

namespace {

const QString kPassword = QStringLiteral("pupitresmadrugador");
const QString kSecret = QStringLiteral("Begoña Núñez Ibáñez");

// Every encoding a name could be found in on disk.
bool holds(const QByteArray& bytes, const QString& text) {
    return bytes.contains(text.toUtf8()) || bytes.contains(text.toLatin1()) ||
           bytes.contains(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
}

class Encrypted : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }

    static QStringList texts(const QSqlDatabase& db) {
        QStringList out;
        QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT texto FROM alumnos ORDER BY rowid"));
        while (q.next())
            out.append(q.value(0).toString());
        return out;
    }
    QStringList textsIn(const QString& file, const QString& password = kPassword) {
        QStringList out;
        try {
            {
                const QSqlDatabase db =
                    EncryptedDatabase::open(file, password, QStringLiteral("lector"), Mode::ReadOnly);
                out = texts(db);
            }
            tz::db::close(QStringLiteral("lector"));
        } catch (...) {
            tz::db::close(QStringLiteral("lector"));
            throw;
        }
        return out;
    }
    // Nothing under the folder holds the secret in any encoding.
    void expectNothingInClear() {
        for (const QFileInfo& file :
             QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            EXPECT_FALSE(holds(tz::sys::readFile(file.filePath()), kSecret)) << file.fileName().toStdString();
            EXPECT_FALSE(EncryptedDatabase::isPlain(file.filePath())) << file.fileName().toStdString();
        }
    }
    void TearDown() override {
        tz::db::close(QStringLiteral("ventana"));
        tz::db::close(QStringLiteral("grande"));
    }

    QTemporaryDir folder;
};

} // namespace

// A committed edit is on disk at once, enciphered: through a transaction and through a statement
// outside one. Only the password opens the file again.
TEST_F(Encrypted, EveryCommitIsWrittenEncipheredAndReadsBackWithThePasswordOnly) {
    const QString file = path(QStringLiteral("INFOR_P6A.ABS"));
    const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
    EXPECT_FALSE(QFile::exists(file)) << "nothing written yet";
    tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
    tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES (?)"), {kSecret});
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(textsIn(file), QStringList{kSecret});
    {
        tz::db::Transaction outer(db);
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('dos')"));
        {
            tz::db::Transaction inner(db);
            tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('tres')"));
            inner.commit();
        }
        EXPECT_EQ(textsIn(file), QStringList{kSecret}) << "a savepoint is no commit";
        outer.commit();
    }
    EXPECT_EQ(textsIn(file), (QStringList{kSecret, QStringLiteral("dos"), QStringLiteral("tres")}));
    // A change of the layout alone is written too.
    tz::db::run(db, QStringLiteral("CREATE TABLE otra (a TEXT)"));
    tz::db::run(db, QStringLiteral("DROP TABLE alumnos"));
    EXPECT_THROW(textsIn(file), tz::Error);
    expectNothingInClear();
    try {
        // One that the file's password verifier refuses: one in 65,536 passes it and is told as damage.
        textsIn(file, tz::test::wrongPassword(file, false));
        FAIL() << "another password opened it";
    } catch (const tz::Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("contraseña"))) << error.what();
    }
}

// A window that only reads, or writes back what was there, writes nothing.
TEST_F(Encrypted, ReadingOrRewritingTheSameWritesNothing) {
    const QString file = path(QStringLiteral("PLAN_P4A.ABS"));
    {
        const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
        tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (numero TEXT PRIMARY KEY, texto TEXT)"));
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('1', ?)"), {kSecret});
    }
    tz::db::close(QStringLiteral("ventana"));
    const QByteArray before = tz::sys::readFile(file);
    const QDateTime modified = QFileInfo(file).lastModified();
    QThread::msleep(20);
    {
        const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
        EXPECT_EQ(texts(db), QStringList{kSecret});
        tz::db::run(db, QStringLiteral("UPDATE alumnos SET texto = ? WHERE numero = '1'"), {kSecret});
        tz::db::Transaction transaction(db);
        tz::db::run(db, QStringLiteral("UPDATE alumnos SET texto = texto WHERE numero = '1'"));
        transaction.commit();
    }
    tz::db::close(QStringLiteral("ventana"));
    EXPECT_EQ(tz::sys::readFile(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
}

// A plain file of an older version is taken over when opened: enciphered in place with what it
// held, and so are the plain copies beside it; its journal goes.
TEST_F(Encrypted, PlainFilesOfAnOlderVersionAreEncipheredInPlace) {
    const QString file = path(QStringLiteral("INFOR_P4B.ABS"));
    for (const QString& plain : {file, file + QStringLiteral(".servidor")}) {
        {
            const QSqlDatabase db = tz::db::openFile(plain, QStringLiteral("antiguo"));
            tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
            tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES (?)"), {kSecret});
        }
        tz::db::close(QStringLiteral("antiguo"));
        ASSERT_TRUE(EncryptedDatabase::isPlain(plain));
    }
    tz::sys::writeFileAtomically(file + QStringLiteral("-journal"), QByteArray());
    {
        const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
        EXPECT_EQ(texts(db), QStringList{kSecret});
    }
    tz::db::close(QStringLiteral("ventana"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
    expectNothingInClear();
    EXPECT_EQ(textsIn(file + QStringLiteral(".servidor")), QStringList{kSecret});
}

// Another database attached read-only, and one attached to be written, kept enciphered too.
TEST_F(Encrypted, AttachedDatabasesAreReadAndWrittenTheSameWay) {
    const QString other = path(QStringLiteral("COPIA.ABS"));
    {
        const QSqlDatabase db = EncryptedDatabase::open(other, kPassword, QStringLiteral("ventana"));
        tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES (?)"), {kSecret});
    }
    tz::db::close(QStringLiteral("ventana"));
    const QString store = path(QStringLiteral("vdradmision.ABS"));
    {
        const QSqlDatabase db = tz::db::openInMemory(QStringLiteral("ventana"));
        EncryptedDatabase::attach(db, QStringLiteral("servidor"), other, kPassword);
        EXPECT_THROW(tz::db::run(db, QStringLiteral("INSERT INTO servidor.alumnos VALUES ('no')")),
                     tz::Error);
        EncryptedDatabase::attach(db, QStringLiteral("admision"), store, kPassword, Mode::ReadWrite);
        tz::db::run(db, QStringLiteral("CREATE TABLE admision.alumnos (texto TEXT)"));
        tz::db::run(db, QStringLiteral("INSERT INTO admision.alumnos SELECT texto FROM servidor.alumnos"));
        EncryptedDatabase::detach(db, QStringLiteral("servidor"));
    }
    tz::db::close(QStringLiteral("ventana"));
    EXPECT_EQ(textsIn(store), QStringList{kSecret});
    EXPECT_EQ(textsIn(other), QStringList{kSecret});
    expectNothingInClear();
}

// A plain SQLite file holding the secret.
void writePlain(const QString& file) {
    {
        const QSqlDatabase db = tz::db::openFile(file, QStringLiteral("antiguo"));
        tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES (?)"), {kSecret});
    }
    tz::db::close(QStringLiteral("antiguo"));
}

// A link where a database file should be is never followed: every way in refuses it with a message
// that says so, and the file it points to, a plain database elsewhere, stays as it was.
TEST_F(Encrypted, ALinkIsNeverFollowed) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("ajeno.sqlite"));
    writePlain(target);
    const QByteArray before = tz::sys::readFile(target);
    const QString link = path(QStringLiteral("INFOR_P6A.ABS"));
    ASSERT_TRUE(QFile::link(target, link));
    const auto attach = [&](Mode mode) {
        const QSqlDatabase db = tz::db::openInMemory(QStringLiteral("ventana"));
        EncryptedDatabase::attach(db, QStringLiteral("grupo"), link, kPassword, mode);
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"open", [&] { EncryptedDatabase::open(link, kPassword, QStringLiteral("ventana")); }},
        {"open read-only",
         [&] { EncryptedDatabase::open(link, kPassword, QStringLiteral("ventana"), Mode::ReadOnly); }},
        {"attach", [&] { attach(Mode::ReadWrite); }},
        {"attach read-only", [&] { attach(Mode::ReadOnly); }},
        {"read", [&] { EncryptedDatabase::readImage(link, kPassword); }},
        {"check", [&] { EncryptedDatabase::check(link, kPassword); }},
        {"copy",
         [&] { EncryptedDatabase::copyEnciphered(link, path(QStringLiteral("copia.ABS")), kPassword); }},
    };
    for (const auto& [way, run] : ways) {
        try {
            run();
            ADD_FAILURE() << way << ": a link was followed";
        } catch (const tz::Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("enlace"))) << way << ": " << error.what();
        }
        tz::db::close(QStringLiteral("ventana"));
    }
    EXPECT_FALSE(EncryptedDatabase::isPlain(link));
    EXPECT_TRUE(
        EncryptedDatabase::encipherPlainFiles(folder.path(), {QStringLiteral("*")}, kPassword).isEmpty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(tz::sys::readFile(target), before);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("copia.ABS"))));
    expectNothingInClear();
}

// A plain file of the older version that does not read, kept aside beside the file or standing in
// its place, has its bytes enciphered as they are: nothing of it stays in clear, the copy aside never
// keeps the file from opening, and the file itself says it is damaged.
TEST_F(Encrypted, DamagedPlainFilesAreEncipheredAsTheyAre) {
    const QString file = path(QStringLiteral("PLAN_P3A.ABS"));
    {
        const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
        tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('uno')"));
    }
    tz::db::close(QStringLiteral("ventana"));
    const auto damage = [](const QString& plain) {
        writePlain(plain);
        QFile bytes(plain);
        ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
        bytes.seek(100);
        bytes.write(QByteArray(200, '\xff'));
    };
    const QString aside = file + QStringLiteral(".danado");
    damage(aside);
    const QByteArray damagedBytes = tz::sys::readFile(aside);
    for (int opening = 0; opening < 2; ++opening) {
        {
            const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
            EXPECT_EQ(texts(db), QStringList{QStringLiteral("uno")});
        }
        tz::db::close(QStringLiteral("ventana"));
    }
    expectNothingInClear();
    EXPECT_EQ(EncryptedDatabase::readImage(aside, kPassword), damagedBytes);

    ASSERT_TRUE(QFile::remove(file));
    damage(file);
    try {
        EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"), Mode::ReadOnly);
        ADD_FAILURE() << "a damaged file opened";
    } catch (const tz::Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("dañado"))) << error.what();
    }
    tz::db::close(QStringLiteral("ventana"));
    expectNothingInClear();
}

// A program killed at any moment leaves a file that opens with every edit it had committed (and at
// most the one it was committing, whole), and never a plain byte of it. A file large enough to be
// written in the background holds every edit the program knew written, and at most the three it
// committed after, each whole.
TEST_F(Encrypted, AProgramKilledAtAnyMomentLeavesTheLastCommittedEdit) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const bool large = round % 2 == 1;
        const QString file = path(QStringLiteral("INFOR_P%1A.ABS").arg(round));
        QProcess writer;
        writer.start(QStringLiteral(TZ_ENCRYPTED_WRITER),
                     large ? QStringList{file, kPassword, QStringLiteral("grande")}
                           : QStringList{file, kPassword});
        ASSERT_TRUE(writer.waitForStarted());
        // Killed after some commits, at a moment that falls anywhere in a later one.
        const int atLeast = large ? 3 * (1 + round / 2) : 2 + round;
        int told = 0;
        QElapsedTimer waiting;
        waiting.start();
        while (told < atLeast && waiting.elapsed() < 30000) {
            writer.waitForReadyRead(200);
            while (writer.canReadLine())
                told = writer.readLine().trimmed().toInt();
        }
        ASSERT_GE(told, atLeast) << writer.readAllStandardError().constData();
        const unsigned pause = QRandomGenerator::global()->bounded(4000u);
        SCOPED_TRACE(testing::Message() << "killed " << pause << " us after commit " << told << " was told");
        QThread::usleep(pause);
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();
        while (writer.canReadLine())
            told = writer.readLine().trimmed().toInt();

        QList<int> numbers;
        {
            const QSqlDatabase db =
                EncryptedDatabase::open(file, kPassword, QStringLiteral("lector"), Mode::ReadOnly);
            QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT n, texto FROM ediciones ORDER BY n"));
            while (q.next()) {
                numbers.append(q.value(0).toInt());
                EXPECT_TRUE(q.value(1).toString().endsWith(u'.')) << "a half-committed edit";
            }
        }
        tz::db::close(QStringLiteral("lector"));
        EXPECT_GE(numbers.size(), told);
        EXPECT_LE(numbers.size(), told + (large ? 3 : 1));
        for (int i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers.at(i), i + 1);
    }
    expectNothingInClear();
}

// Two connections of the program that write one file see one database, as with a file: neither
// overwrites what the other committed. A file that someone else puts in its place while it is open is
// never overwritten: the commit says so, and the file stays as that someone left it.
TEST_F(Encrypted, ConnectionsShareTheFileAndAReplacedFileIsNeverOverwritten) {
    const QString file = path(QStringLiteral("PLAN_P5A.ABS"));
    {
        const QSqlDatabase first = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
        tz::db::run(first, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
        const QSqlDatabase second = EncryptedDatabase::open(file, kPassword, QStringLiteral("otra"));
        tz::db::run(second, QStringLiteral("INSERT INTO alumnos VALUES ('de la segunda')"));
        tz::db::run(first, QStringLiteral("INSERT INTO alumnos VALUES ('de la primera')"));
        EXPECT_EQ(texts(second),
                  (QStringList{QStringLiteral("de la segunda"), QStringLiteral("de la primera")}));
        tz::db::close(QStringLiteral("otra"));
        EXPECT_EQ(textsIn(file),
                  (QStringList{QStringLiteral("de la segunda"), QStringLiteral("de la primera")}));
        tz::db::run(first, QStringLiteral("INSERT INTO alumnos VALUES ('tres')"));
        EXPECT_EQ(textsIn(file).size(), 3);

        // Another copy moved over it.
        const QString other = path(QStringLiteral("otra.ABS"));
        {
            const QSqlDatabase db = EncryptedDatabase::open(other, kPassword, QStringLiteral("copia"));
            tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
            tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('de otro equipo')"));
        }
        tz::db::close(QStringLiteral("copia"));
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::rename(other, file));
        try {
            tz::db::run(first, QStringLiteral("INSERT INTO alumnos VALUES ('cuatro')"));
            FAIL() << "a replaced file was overwritten";
        } catch (const tz::Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("ha cambiado"))) << error.what();
        }
        EXPECT_EQ(textsIn(file), QStringList{QStringLiteral("de otro equipo")});
    }
    tz::db::close(QStringLiteral("ventana"));
    // Opened again, it is the file as it is now.
    {
        const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
        EXPECT_EQ(texts(db), QStringList{QStringLiteral("de otro equipo")});
    }
}

namespace {

// A database large enough to be written in the background: a table of texts beside random bytes
// that do not compress.
void makeLarge(const QSqlDatabase& db) {
    QByteArray filler(3 << 20, Qt::Uninitialized);
    for (char& byte : filler)
        byte = char(QRandomGenerator::global()->generate());
    tz::db::run(db, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
    tz::db::run(db, QStringLiteral("CREATE TABLE relleno (datos BLOB)"));
    tz::db::run(db, QStringLiteral("INSERT INTO relleno VALUES (?)"), {filler});
}

} // namespace

// A large file is written in the background, in the order of the commits: what reads it (another
// connection, a copy, another opening) finds every commit made before, and so does the closing.
TEST_F(Encrypted, ALargeFileIsWrittenInTheBackgroundAndReadAfterItsCommits) {
    const QString file = path(QStringLiteral("INFOR6TODOS.ABS"));
    {
        const QSqlDatabase db = EncryptedDatabase::open(file, kPassword, QStringLiteral("ventana"));
        makeLarge(db);
        QStringList written;
        for (int n = 0; n < 20; ++n) {
            written.append(QStringLiteral("%1 %2").arg(kSecret).arg(n));
            tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES (?)"), {written.last()});
        }
        EXPECT_EQ(textsIn(file), written);
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('copiado')"));
        EncryptedDatabase::copyEnciphered(file, path(QStringLiteral("copia.ABS")), kPassword);
        EXPECT_EQ(textsIn(path(QStringLiteral("copia.ABS"))).size(), 21);
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('al cerrar')"));
    }
    tz::db::close(QStringLiteral("ventana"));
    EXPECT_EQ(textsIn(file).size(), 22);
    EXPECT_EQ(textsIn(file).last(), QStringLiteral("al cerrar"));
    expectNothingInClear();
}

namespace {

// flush() says why the file lacks the last commit, naming the file.
void expectFlushTellsTheFailure(const QString& file) {
    try {
        EncryptedDatabase::flush(file);
        ADD_FAILURE() << "a failed write was not told";
    } catch (const tz::Error& error) {
        EXPECT_TRUE(
            error.message().startsWith(QStringLiteral("Los cambios no se han podido guardar en el disco")))
            << error.what();
        EXPECT_TRUE(error.message().contains(QFileInfo(file).fileName())) << error.what();
    }
}

} // namespace

// A background write that fails is told once, whatever the order of the writer and of whoever waits
// for it: to the caller that waits (flush()), whether the writer failed before it began waiting or
// after, and to the handler only when no one waits. The edits stay in memory and the next commit
// writes them all.
TEST_F(Encrypted, AFailedBackgroundWriteIsToldOnceWhateverTheOrder) {
    enum class Order { WriterFailsBeforeTheCallerWaits, CallerWaitsBeforeTheWriterWrites, NoCallerWaits };
    const std::pair<const char*, Order> orders[] = {
        {"the writer fails before the caller waits", Order::WriterFailsBeforeTheCallerWaits},
        {"the caller waits before the writer writes", Order::CallerWaitsBeforeTheWriterWrites},
        {"no caller waits", Order::NoCallerWaits},
    };
    QStringList told;
    EncryptedDatabase::setWriteFailureHandler([&told](const QString& message) { told.append(message); });
    const auto noHandler = qScopeGuard([] { EncryptedDatabase::setWriteFailureHandler({}); });
    int n = 0;
    for (const auto& [name, order] : orders) {
        SCOPED_TRACE(name);
        told.clear();
        const QString caseFolder = path(QString::number(++n));
        ASSERT_TRUE(QDir().mkdir(caseFolder));
        const QString large = caseFolder + QStringLiteral("/INFOR6TODOS.ABS");
        {
            const QSqlDatabase db = EncryptedDatabase::open(large, kPassword, QStringLiteral("grande"));
            makeLarge(db);
            EncryptedDatabase::flush(large);
            tz::test::WriteMoments moments(large);
            {
                tz::test::UnwritableFolder stuck(caseFolder);
                if (!stuck.done())
                    GTEST_SKIP() << stuck.whyNot().toStdString();
                if (order == Order::CallerWaitsBeforeTheWriterWrites)
                    moments.holdTheWriterUntilACallerWaits();
                const auto written = moments.untilTheNextWriteEnds();
                tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('grande')"));
                if (order != Order::CallerWaitsBeforeTheWriterWrites)
                    written();
                if (order != Order::NoCallerWaits)
                    expectFlushTellsTheFailure(large);
                QCoreApplication::processEvents();
                if (order == Order::NoCallerWaits) {
                    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
                    EXPECT_TRUE(told.first().startsWith(
                        QStringLiteral("Los cambios no se han podido guardar en el disco")))
                        << told.first().toStdString();
                    EXPECT_TRUE(told.first().contains(QStringLiteral("INFOR6TODOS.ABS")))
                        << told.first().toStdString();
                    // Asked afterwards, flush() still says that the file lacks the edit; the handler
                    // is not told again.
                    expectFlushTellsTheFailure(large);
                    QCoreApplication::processEvents();
                    EXPECT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
                } else {
                    EXPECT_TRUE(told.isEmpty()) << "told twice: " << told.join(u'\n').toStdString();
                }
            }
            tz::db::run(db, QStringLiteral("INSERT INTO alumnos VALUES ('grande 2')"));
            EncryptedDatabase::flush(large);
            EXPECT_EQ(textsIn(large), (QStringList{QStringLiteral("grande"), QStringLiteral("grande 2")}));
        }
        tz::db::close(QStringLiteral("grande"));
        QCoreApplication::processEvents();
        EXPECT_EQ(told.size(), order == Order::NoCallerWaits ? 1 : 0);
    }
}

// A small file's write that fails is told by its commit itself; the edits stay in memory and the next
// commit writes them. A large file whose last edit its closing cannot write either is refused as a
// copy to send, saying why, and the handler is told once.
TEST_F(Encrypted, AFailedWriteIsToldAndTheNextCommitWritesEverything) {
    QStringList told;
    EncryptedDatabase::setWriteFailureHandler([&told](const QString& message) { told.append(message); });
    const auto noHandler = qScopeGuard([] { EncryptedDatabase::setWriteFailureHandler({}); });
    const QString small = path(QStringLiteral("PLAN_P1A.ABS"));
    const QString large = path(QStringLiteral("INFOR6TODOS.ABS"));
    const QSqlDatabase smallDb = EncryptedDatabase::open(small, kPassword, QStringLiteral("ventana"));
    tz::db::run(smallDb, QStringLiteral("CREATE TABLE alumnos (texto TEXT)"));
    const QSqlDatabase largeDb = EncryptedDatabase::open(large, kPassword, QStringLiteral("grande"));
    makeLarge(largeDb);
    tz::db::run(largeDb, QStringLiteral("INSERT INTO alumnos VALUES ('grande')"));
    EncryptedDatabase::flush(large);
    {
        tz::test::UnwritableFolder stuck(folder.path());
        if (!stuck.done())
            GTEST_SKIP() << stuck.whyNot().toStdString();
        try {
            tz::db::run(smallDb, QStringLiteral("INSERT INTO alumnos VALUES ('pequeño')"));
            ADD_FAILURE() << "a failed write was not told";
        } catch (const tz::Error& error) {
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("Los cambios no se han podido guardar en el disco")))
                << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("PLAN_P1A.ABS"))) << error.what();
        }
    }
    tz::db::run(smallDb, QStringLiteral("INSERT INTO alumnos VALUES ('otra')"));
    EXPECT_EQ(textsIn(small), (QStringList{QStringLiteral("pequeño"), QStringLiteral("otra")}));

    // The last edit's write fails, and then the closing's: the copy that would be sent says so.
    {
        tz::test::WriteMoments moments(large);
        tz::test::UnwritableFolder stuck(folder.path());
        ASSERT_TRUE(stuck.done()) << stuck.whyNot().toStdString();
        const auto written = moments.untilTheNextWriteEnds();
        tz::db::run(largeDb, QStringLiteral("INSERT INTO alumnos VALUES ('al cerrar')"));
        written();
        tz::db::close(QStringLiteral("grande"));
        stuck.release();
        QCoreApplication::processEvents();
        const QString copy = path(QStringLiteral("copia.ABS"));
        try {
            EncryptedDatabase::copyEnciphered(large, copy, kPassword);
            ADD_FAILURE() << "a file without its last edit was copied";
        } catch (const tz::Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("INFOR6TODOS.ABS"))) << error.what();
        }
        EXPECT_FALSE(QFile::exists(copy));
    }
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("INFOR6TODOS.ABS"))) << told.first().toStdString();
    // Opened again, it is the file as last written, and can be sent.
    EXPECT_EQ(textsIn(large), QStringList{QStringLiteral("grande")});
    {
        const QSqlDatabase again = EncryptedDatabase::open(large, kPassword, QStringLiteral("grande"));
        EXPECT_EQ(texts(again), QStringList{QStringLiteral("grande")});
    }
    tz::db::close(QStringLiteral("grande"));
    EXPECT_NO_THROW(EncryptedDatabase::copyEnciphered(large, path(QStringLiteral("copia.ABS")), kPassword));
    expectNothingInClear();
}
