#include "exchange/databasefileexchange.h"
#include "platform/db/database.h"
#include "stagereports/groupreportsync.h"
#include "stagereports/tdminfotapa.h"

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
    void SetUp() override {
        data = dir.filePath(QStringLiteral("Data"));
        sync = std::make_unique<GroupReportSync>(
            QStringLiteral("33000001"), QStringLiteral("P6A"), data, dir.filePath(QStringLiteral("work")),
            QStringLiteral("clave"), tz::exchange::LockOwner{QStringLiteral("Ana"), QStringLiteral("aula")});
        write(sync->localPath(), QStringLiteral("local"));
    }

    // A report file whose one student's name is `alu`.
    static void write(const QString& path, const QString& alu) {
        TDMinfotapa dm;
        dm.open(path);
        tz::db::run(dm.database(),
                    QStringLiteral("INSERT INTO alumnos (numero, anno, alu) VALUES ('1', '2026', ?)"), {alu});
    }
    static QString nameIn(const QString& path) {
        TDMinfotapa dm;
        dm.open(path);
        QSqlQuery q = tz::db::run(dm.database(), QStringLiteral("SELECT alu FROM alumnos"));
        return q.next() ? q.value(0).toString() : QString();
    }

    tz::exchange::DatabaseFetch serverCopy() const {
        tz::exchange::DatabaseFetch fetch;
        fetch.fetched = sync->localPath() + QStringLiteral(".descarga");
        write(fetch.fetched, QStringLiteral("servidor"));
        fetch.transfer.outcome = tz::exchange::TransferOutcome::Downloaded;
        fetch.transfer.stamp.size = QFile(fetch.fetched).size();
        return fetch;
    }

    QTemporaryDir dir;
    QString data;
    std::unique_ptr<GroupReportSync> sync;
};

TEST_F(Sync, TheServerCopyReplacesAFileWithNothingUnsent) {
    EXPECT_EQ(sync->fileName(), QStringLiteral("INFOR_P6A.ABS"));
    EXPECT_EQ(sync->localPath(), dir.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS")));
    const GroupReportSync::Taken taken = sync->take(serverCopy());
    EXPECT_EQ(taken.kind, GroupReportSync::Taken::Adopted);
    EXPECT_EQ(nameIn(sync->localPath()), QStringLiteral("servidor"));
    EXPECT_FALSE(sync->hasUnsentEdits());
}

TEST_F(Sync, UnsentEditsKeepTheServerCopyAside) {
    sync->markEdited();
    ASSERT_TRUE(sync->hasUnsentEdits());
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
        tz::exchange::DatabaseFetch fetch;
        fetch.transfer.outcome = outcome;
        EXPECT_NE(sync->take(fetch).kind, GroupReportSync::Taken::Adopted);
        EXPECT_EQ(nameIn(sync->localPath()), QStringLiteral("local"));
    }
}

} // namespace
