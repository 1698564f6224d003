/*
 * Checks how GroupReportSync treats a fetched server copy of the group report file. SetUp builds a
 * sync for one group, with "<dir>/Data" as the data folder, and writes a local file whose only
 * student is "local". serverCopy() writes a second file, beside it with a ".descarga" suffix,
 * whose student is "servidor", and marks the fetch as Downloaded with that file's size. take()
 * adopts the copy when the local file has no unsent edits, keeps the copy aside when it has some,
 * and leaves the file alone when nothing was downloaded. Only edits saved through
 * saveCompetenceTexts count as unsent; the plain inserts made by write() do not.
 */
#include "data/appsettings.h"
#include "exchange/databasefileexchange.h"
#include "exchange/oldsendstate.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "stagereports/groupreportsync.h"
#include "stagereports/reportsections.h"
#include "stagereports/tdminfotapa.h"

#include <functional>
#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::stagereports::GroupReportSync;
using tz::stagereports::TDMinfotapa;

namespace {

// A P6A report file on this computer, and a server copy as a fetch leaves it beside it.
class Sync : public ::testing::Test {
protected:
    // Four characters are cut from the "<dir>/Data" folder, so the local path lands at
    // "<dir>/inforgrupo6/INFOR_P6A.ABS", as the first test checks.
    void SetUp() override {
        data = dir.filePath(QStringLiteral("Data"));
        sync = std::make_unique<GroupReportSync>(
            QStringLiteral("33000001"), QStringLiteral("P6A"), data, dir.filePath(QStringLiteral("work")),
            tz::data::settings::databasePassword(),
            tz::exchange::LockOwner{QStringLiteral("Ana"), QStringLiteral("aula")});
        // Writing the local file here means every test starts with a file whose single student is
        // "local".
        write(sync->localPath(), QStringLiteral("local"));
    }

    // A report file whose one student's name is `alu`.
    static void write(const QString& path, const QString& alu) {
        // Opening creates the file if it is absent; the single insert goes through run, not
        // through an editor save.
        TDMinfotapa dm;
        dm.open(path);
        tz::db::run(dm.database(),
                    QStringLiteral("INSERT INTO alumnos (numero, anno, alu) VALUES ('1', '2026', ?)"), {alu});
    }
    // Returns an empty string when the file holds no student row.
    static QString nameIn(const QString& path) {
        TDMinfotapa dm;
        dm.open(path);
        QSqlQuery q = tz::db::run(dm.database(), QStringLiteral("SELECT alu FROM alumnos"));
        return q.next() ? q.value(0).toString() : QString();
    }

    tz::exchange::DatabaseFetch serverCopy() const {
        tz::exchange::DatabaseFetch fetch;
        // The server copy is written beside the local file, so take() receives two separate files.
        fetch.fetched = sync->localPath() + QStringLiteral(".descarga");
        write(fetch.fetched, QStringLiteral("servidor"));
        fetch.transfer.outcome = tz::exchange::TransferOutcome::Downloaded;
        // The stamped size is read from the file just written, so it matches what take() finds on
        // disk.
        fetch.transfer.stamp.size = QFile(fetch.fetched).size();
        return fetch;
    }

    QTemporaryDir dir;
    QString data;
    std::unique_ptr<GroupReportSync> sync;
};

// One committed edit, as an editor makes it, and nothing after it.
void writeCompetence(const QString& path, const QString& text) {
    TDMinfotapa dm;
    dm.open(path);
    // The save goes through saveCompetenceTexts, which is what makes hasUnsentEdits() report true
    // in the later tests.
    tz::stagereports::saveCompetenceTexts(dm.database(), tz::stagereports::CompetenceReport::Stage,
                                          QStringLiteral("2026"), QStringLiteral("1"), {text});
}
QString competenceIn(const QString& path) {
    TDMinfotapa dm;
    dm.open(path);
    // value(0) gives an empty string when no text is saved.
    return tz::stagereports::competenceTexts(dm.database(), tz::stagereports::CompetenceReport::Stage,
                                             QStringLiteral("2026"), QStringLiteral("1"))
        .value(0);
}

// The file as an older version of the program left it: no record of its own inside, only the side
// file "<file>.sync" beside it (with `sideFile`, or none when null).
void asAnOlderVersionLeftIt(const QString& path, const QByteArray& sideFile) {
    {
        TDMinfotapa dm;
        dm.open(path);
        // Removes the record of the send state kept inside the file, leaving it as an older
        // version would have.
        tz::test::dropSendState(dm.database());
    }
    // A null sideFile leaves no side file at all.
    tz::test::putOldSideFile(path, sideFile);
}

TEST_F(Sync, TheServerCopyReplacesAFileWithNothingUnsent) {
    EXPECT_EQ(sync->fileName(), QStringLiteral("INFOR_P6A.ABS"));
    EXPECT_EQ(sync->localPath(), dir.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS")));
    // With nothing unsent, the server copy replaces the local file and the file is afterwards
    // reported as having nothing unsent.
    const GroupReportSync::Taken taken = sync->take(serverCopy());
    EXPECT_EQ(taken.kind, GroupReportSync::Taken::Adopted);
    EXPECT_EQ(nameIn(sync->localPath()), QStringLiteral("servidor"));
    EXPECT_FALSE(sync->hasUnsentEdits());
}

TEST_F(Sync, UnsentEditsKeepTheServerCopyAside) {
    writeCompetence(sync->localPath(), QStringLiteral("Escrito en este equipo"));
    ASSERT_TRUE(sync->hasUnsentEdits());
    // The competence edit makes take() keep the local file and move the server copy to asidePath,
    // and the message it returns names that path.
    const GroupReportSync::Taken taken = sync->take(serverCopy());
    EXPECT_EQ(taken.kind, GroupReportSync::Taken::KeptAside);
    EXPECT_EQ(nameIn(sync->localPath()), QStringLiteral("local"));
    EXPECT_EQ(nameIn(taken.asidePath), QStringLiteral("servidor"));
    EXPECT_TRUE(taken.message.contains(taken.asidePath));
    EXPECT_TRUE(sync->hasUnsentEdits());
}

TEST_F(Sync, NothingFetchedLeavesTheFileAlone) {
    for (const auto outcome :
         {tz::exchange::TransferOutcome::NotOnServer, tz::exchange::TransferOutcome::NoConnection,
          tz::exchange::TransferOutcome::Failed}) {
        // These fetches carry no fetched file, and whatever the outcome, the local file must stay
        // as it was.
        tz::exchange::DatabaseFetch fetch;
        fetch.transfer.outcome = outcome;
        EXPECT_NE(sync->take(fetch).kind, GroupReportSync::Taken::Adopted);
        EXPECT_EQ(nameIn(sync->localPath()), QStringLiteral("local"));
    }
}

// However the record of the unsent edit was lost (the program died right after the editor's commit,
// an older version's side file is damaged or gone), the server copy never replaces the edit: it is
// kept aside.
TEST_F(Sync, AnEditWhoseRecordIsLostIsNeverReplacedByTheServerCopy) {
    const struct {
        const char* name;
        std::function<void(const QString&)> lose;
    } cases[] = {
        {"killed right after the commit", [](const QString&) {}},
        {"older file, side file damaged",
         [](const QString& path) { asAnOlderVersionLeftIt(path, QByteArray("{\"unsent\": tr")); }},
        {"older file, side file gone", [](const QString& path) { asAnOlderVersionLeftIt(path, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh local file, so an edit from the previous case cannot carry
        // over.
        QFile::remove(sync->localPath());
        write(sync->localPath(), QStringLiteral("local"));
        // The file first takes the older layout, with a side file that says nothing is unsent. The
        // edit then follows, and only after it is its record lost in the case's own way.
        asAnOlderVersionLeftIt(sync->localPath(), QByteArray(R"({"unsent":false})"));
        writeCompetence(sync->localPath(), QStringLiteral("Escrito en este equipo"));
        c.lose(sync->localPath());

        // hasUnsentEdits() must still detect the edit from the file itself, whatever state the
        // side file is in.
        EXPECT_TRUE(sync->hasUnsentEdits());
        const GroupReportSync::Taken taken = sync->take(serverCopy());
        EXPECT_EQ(taken.kind, GroupReportSync::Taken::KeptAside);
        EXPECT_EQ(competenceIn(sync->localPath()), QStringLiteral("Escrito en este equipo"));
        EXPECT_EQ(nameIn(taken.asidePath), QStringLiteral("servidor"));
        EXPECT_TRUE(sync->hasUnsentEdits());
        // The aside copy is removed so the next case's take() does not meet a leftover file.
        QFile::remove(taken.asidePath);
    }
}

} // namespace
