/*
 * Tests the exchange of an enciphered database that travels as an archive through the server's ENV
 * folder: fetching, adopting, sending, keeping a copy aside and sending anyway. Each simulated
 * computer has its own folder, and exchangeOf builds a fresh exchange for it on every call, so
 * what a computer knows lives only in its files: the working database, its record of unsent edits
 * and its work folder. write commits a line the way a window does, leaving it recorded as unsent.
 * linesIn reads the lines back sorted, so the tests compare working, server and kept-aside copies
 * by content, and each test checks that no lock is left on the server.
 */
#include "exchange/databasefileexchange.h"
#include "exchangetest.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/db/zippeddatabase.h"
#include "platform/sys/files.h"
#include "platform/zip/zip.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using tz::exchange::DatabaseFetch;
using tz::exchange::DatabaseFileExchange;
using tz::exchange::DatabaseSend;
using tz::exchange::DatabaseSendOutcome;
using tz::exchange::DatabaseSyncState;
using tz::exchange::ExchangeLocation;
using tz::exchange::TransferOutcome;

namespace {

// The name under which the archive sits in ENV on the server and the working database's name in
// planes4; the damaged-copy test expects every refusal to name it.
const QString kFile = QStringLiteral("PLAN_P4A.ABS");
// Used alike for working databases, archives, kept-aside copies and loading the record of unsent
// edits.
const QString kPassword = QStringLiteral("pupitresmadrugador");

} // namespace

// Each "computer" has its own folders: the work folder the archive travels through and the folder
// of its working database.
class DatabaseFileExchangeTest : public tz::test::ExchangeTest {
protected:
    struct Computer {
        QString folder;
        QString database() const { return folder + QStringLiteral("/planes4/") + kFile; }
    };

    // Every test uses distinct names such as "uno", "dos" or "uno1", so no two computers share
    // folders or state.
    Computer computer(const QString& name) const {
        const QString folder = temporaryFolder() + QLatin1Char('/') + name;
        QDir().mkpath(folder + QStringLiteral("/trabajo"));
        QDir().mkpath(folder + QStringLiteral("/planes4"));
        return {folder};
    }

    // A new object on each call: fetch and adopt in the first test go through two different ones
    // and still work together, because all that links them is on disk.
    DatabaseFileExchange exchangeOf(const Computer& computer) const {
        return DatabaseFileExchange(
            ExchangeLocation(centre(), kFile, {}, computer.folder + QStringLiteral("/trabajo")),
            computer.database(), kPassword, {QStringLiteral("Tutor"), QFileInfo(computer.folder).fileName()});
    }

    // One committed edit: a plan line, as a window writes it. The database records it as unsent
    // itself, as every database that travels does.
    static void write(const QString& database, const QString& line) {
        {
            QSqlDatabase db = tz::db::EncryptedDatabase::open(database, kPassword, QStringLiteral("edit"));
            // Checked before the CREATE TABLE, which would make the file no longer empty; the
            // answer goes to declare as whether the file was just created.
            const bool created = DatabaseSyncState::isEmptyDatabase(db);
            tz::db::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS planes (texto TEXT)"));
            // Declared before the INSERT, so the insert lands on a table already declared as
            // travelling.
            DatabaseSyncState::declare(db, {QStringLiteral("planes")}, database, created);
            tz::db::run(db, QStringLiteral("INSERT INTO planes VALUES (?)"), {line});
        }
        // The inner block ends the handle's life first, so the named connection is closed with
        // nothing left using it.
        tz::db::close(QStringLiteral("edit"));
    }

    static QStringList linesIn(const QString& database) {
        QStringList lines;
        {
            // Read-only, so reading the server copy or a copy kept aside writes nothing into it.
            QSqlDatabase db = tz::db::EncryptedDatabase::open(database, kPassword, QStringLiteral("read"),
                                                              tz::db::EncryptedDatabase::Mode::ReadOnly);
            // Sorted, so comparisons do not depend on the order of merges; the "a:", "b:", "c:"
            // prefixes make the expected lists sort as written.
            QSqlQuery query = tz::db::run(db, QStringLiteral("SELECT texto FROM planes ORDER BY texto"));
            while (query.next())
                lines.append(query.value(0).toString());
        }
        tz::db::close(QStringLiteral("read"));
        return lines;
    }

    // The server copy, unpacked into a scratch file.
    QStringList linesOnServer() const {
        return linesIn(serverCentreFolder() + QStringLiteral("/ENV/") + kFile);
    }

    QString lockOnServer() const { return serverCentreFolder() + QStringLiteral("/ENV/") + kFile + ".lock"; }

    void SetUp() override {
        ExchangeTest::SetUp();
        putFolderOnServer(QStringLiteral("ENV"));
    }
};

// Two computers in turn: each takes the other's copy when it has nothing unsent, and each send leaves
// the computer in step with the server and nothing unsent.
TEST_F(DatabaseFileExchangeTest, TwoComputersInTurnSeeEachOthersWork) {
    tz::sftp::Session session = this->session();
    const Computer one = computer(QStringLiteral("uno")), two = computer(QStringLiteral("dos"));

    // Nothing has been sent yet, so the very first fetch finds nothing on the server.
    EXPECT_EQ(exchangeOf(one).fetch(session).transfer.outcome, TransferOutcome::NotOnServer);
    write(one.database(), QStringLiteral("a: plan de Ana"));
    DatabaseSend sent = exchangeOf(one).send(session);
    ASSERT_EQ(sent.outcome, DatabaseSendOutcome::Sent) << sent.message.toStdString();
    EXPECT_FALSE(sent.merged);
    // After a send, the record says nothing is unsent and holds the stamp that very send returned.
    EXPECT_EQ(DatabaseSyncState::load(one.database(), kPassword), (DatabaseSyncState{false, sent.stamp, {}}));

    DatabaseFetch fetched = exchangeOf(two).fetch(session);
    ASSERT_EQ(fetched.transfer.outcome, TransferOutcome::Downloaded)
        << fetched.transfer.message.toStdString();
    exchangeOf(two).adopt(fetched);
    // Adopting uses up the fetched file, so it is gone from the work folder afterwards.
    EXPECT_FALSE(QFile::exists(exchangeOf(two).fetchedPath()));
    write(two.database(), QStringLiteral("b: plan de Bea"));
    sent = exchangeOf(two).send(session);
    ASSERT_EQ(sent.outcome, DatabaseSendOutcome::Sent) << sent.message.toStdString();
    EXPECT_FALSE(sent.merged) << "the server copy was the one computer two had taken";

    fetched = exchangeOf(one).fetch(session);
    // Adopting replaces the working file; this makes sure computer one has nothing unsent that it
    // would lose.
    ASSERT_FALSE(DatabaseSyncState::load(one.database(), kPassword).unsent);
    exchangeOf(one).adopt(fetched);
    EXPECT_EQ(linesIn(one.database()), (QStringList{"a: plan de Ana", "b: plan de Bea"}));
    EXPECT_EQ(linesOnServer(), (QStringList{"a: plan de Ana", "b: plan de Bea"}));
    EXPECT_FALSE(QFile::exists(lockOnServer()));
}

// Computer one edits while computer two sends. Without a merge, one sends nothing and its unsent work
// stays, with the server copy put aside; with a merge, the server ends up with both.
TEST_F(DatabaseFileExchangeTest, ANewerServerCopyIsNeverOverwrittenUnseen) {
    tz::sftp::Session session = this->session();
    const Computer one = computer(QStringLiteral("uno")), two = computer(QStringLiteral("dos"));
    write(one.database(), QStringLiteral("a: plan de Ana"));
    ASSERT_EQ(exchangeOf(one).send(session).outcome, DatabaseSendOutcome::Sent);
    // Two starts from one's copy, so its own send afterwards replaces exactly what it took.
    exchangeOf(two).adopt(exchangeOf(two).fetch(session));

    write(two.database(), QStringLiteral("b: plan de Bea"));
    ASSERT_EQ(exchangeOf(two).send(session).outcome, DatabaseSendOutcome::Sent);
    write(one.database(), QStringLiteral("c: plan de Carlos"));

    // Two sent after one's last send, so one's send is refused: the server keeps a and b, and c
    // stays unsent on one.
    const DatabaseSend refused = exchangeOf(one).send(session);
    EXPECT_EQ(refused.outcome, DatabaseSendOutcome::ServerChanged);
    EXPECT_FALSE(refused.message.isEmpty());
    EXPECT_EQ(linesOnServer(), (QStringList{"a: plan de Ana", "b: plan de Bea"}));
    EXPECT_TRUE(DatabaseSyncState::load(one.database(), kPassword).unsent);
    EXPECT_FALSE(QFile::exists(lockOnServer()));

    const DatabaseFetch fetched = exchangeOf(one).fetch(session);
    ASSERT_TRUE(DatabaseSyncState::load(one.database(), kPassword).unsent);
    // With edits unsent, the fetched copy is kept aside instead of adopted: the aside holds a and
    // b, while the working file keeps a and c.
    const QString aside = exchangeOf(one).keepAside(fetched);
    EXPECT_EQ(linesIn(aside), (QStringList{"a: plan de Ana", "b: plan de Bea"}));
    EXPECT_EQ(linesIn(one.database()), (QStringList{"a: plan de Ana", "c: plan de Carlos"}));

    // The merge receives the server copy's path and writes each line it lacks through write, so
    // merged lines count as unsent too. Example: mine {a, c} and server {a, b} writes b, leaving
    // {a, b, c}.
    const auto mergeNewLines = [&](const QString& serverCopy) {
        const QStringList mine = linesIn(one.database());
        for (const QString& line : linesIn(serverCopy))
            if (!mine.contains(line))
                write(one.database(), line);
    };
    // With a merge the send goes through, reports merged, and leaves nothing unsent.
    const DatabaseSend merged = exchangeOf(one).send(session, mergeNewLines);
    ASSERT_EQ(merged.outcome, DatabaseSendOutcome::Sent) << merged.message.toStdString();
    EXPECT_TRUE(merged.merged);
    EXPECT_EQ(linesOnServer(), (QStringList{"a: plan de Ana", "b: plan de Bea", "c: plan de Carlos"}));
    EXPECT_FALSE(DatabaseSyncState::load(one.database(), kPassword).unsent);
}

// A server copy that cannot be read is reported as damaged, never as another computer's send, and
// never blocks sending for good: a plain send (with or without a merge) sends nothing and says why;
// sending anyway keeps the damaged copy aside here, byte for byte, says where, and replaces it.
TEST_F(DatabaseFileExchangeTest, ADamagedServerCopyIsReportedAndCanBeReplacedKeepingItAside) {
    tz::sftp::Session session = this->session();
    const Computer source = computer(QStringLiteral("origen"));
    write(source.database(), QStringLiteral("z: copia buena"));
    // A good archive, later cut in half for the second case.
    const QString good = temporaryFolder() + QStringLiteral("/buena.zip");
    tz::db::packDatabase(source.database(), good, kPassword);
    const QByteArray whole = tz::sys::readFile(good);
    const QString notADatabase = temporaryFolder() + QStringLiteral("/texto.zip");
    tz::sys::writeFileAtomically(temporaryFolder() + QStringLiteral("/texto"), "no es una base de datos");
    // An archive that opens with the right password and holds an entry named kFile, but that entry
    // is plain text.
    tz::zip::create(notADatabase, {{kFile, temporaryFolder() + QStringLiteral("/texto")}}, kPassword,
                    tz::zip::Encryption::Aes256);

    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"not an archive", QByteArray("no es un zip")},
        {"cut short", whole.left(whole.size() / 2)},
        {"no database inside", tz::sys::readFile(notADatabase)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh computer per case, uno1 to uno3, so no record of an earlier case carries over.
        const Computer one = computer(QStringLiteral("uno%1").arg(++n));
        putOnServer(QStringLiteral("ENV/") + kFile, c.contents);
        write(one.database(), QStringLiteral("a: plan de Ana"));

        const DatabaseFetch fetched = exchangeOf(one).fetch(session);
        // A damaged copy neither downloads nor can be adopted: fetched stays empty and adopt
        // throws.
        EXPECT_EQ(fetched.transfer.outcome, TransferOutcome::Failed);
        EXPECT_TRUE(fetched.fetched.isEmpty());
        EXPECT_THROW(exchangeOf(one).adopt(fetched), tz::Error);

        bool merged = false;
        // Both a plain send and one with a merge; the flag proves the merge is never called on a
        // damaged copy.
        for (const DatabaseFileExchange::Merge& merge :
             {DatabaseFileExchange::Merge{},
              DatabaseFileExchange::Merge{[&](const QString&) { merged = true; }}}) {
            const DatabaseSend refused = exchangeOf(one).send(session, merge);
            EXPECT_EQ(refused.outcome, DatabaseSendOutcome::ServerDamaged);
            EXPECT_TRUE(refused.message.contains(QStringLiteral("dañada"))) << refused.message.toStdString();
            EXPECT_FALSE(refused.message.contains(QStringLiteral("Otro equipo")))
                << refused.message.toStdString();
            EXPECT_TRUE(refused.message.contains(kFile)) << refused.message.toStdString();
        }
        EXPECT_FALSE(merged);
        // The refused sends left the server's bytes exactly as they were put there.
        EXPECT_EQ(tz::sys::readFile(serverCentreFolder() + QStringLiteral("/ENV/") + kFile), c.contents);
        EXPECT_TRUE(DatabaseSyncState::load(one.database(), kPassword).unsent);
        EXPECT_FALSE(QFile::exists(lockOnServer()));

        // Sending anyway keeps the damaged bytes aside unchanged, marks them damaged, and leaves
        // the server holding only this computer's line.
        const DatabaseSend sent = exchangeOf(one).sendKeepingServerCopyAside(session);
        ASSERT_EQ(sent.outcome, DatabaseSendOutcome::Sent) << sent.message.toStdString();
        ASSERT_FALSE(sent.keptAside.isEmpty());
        EXPECT_TRUE(sent.keptAsideDamaged);
        EXPECT_EQ(tz::sys::readFile(sent.keptAside), c.contents);
        EXPECT_EQ(linesOnServer(), QStringList{"a: plan de Ana"});
        EXPECT_FALSE(DatabaseSyncState::load(one.database(), kPassword).unsent);
        EXPECT_FALSE(QFile::exists(lockOnServer()));
    }
}
