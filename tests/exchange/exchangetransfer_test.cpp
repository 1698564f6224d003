/*
 * Tests ExchangeTransfer's download, upload and check against the test SFTP server. Files sit
 * under the centre's ENV folder, or under ENV/areas/<area> when a location names an area. Local
 * copies live in Folders::work(). The tests check each outcome, the stamp (modification time, size
 * and SHA-256), that a failure keeps the local copy, which operation creates which folders, and
 * how connection failures map to NoConnection with their ErrorKind.
 */
#include "data/appsettings.h"
#include "exchange/exchangetransfer.h"
#include "exchangetest.h"
#include "platform/sftp/sftperror.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using tz::exchange::ExchangeLocation;
using tz::exchange::ExchangeTransfer;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferResult;
using tz::sftp::ErrorKind;
using tz::test::sftpServer;

namespace {

const QString kGroupFile = QStringLiteral("2023P3A1P3.csv");

// Failure text for assertions: the outcome as its integer value, then the result's message.
std::string show(const TransferResult& result) {
    return "outcome " + std::to_string(int(result.outcome)) + ": " + result.message.toStdString();
}

} // namespace

class ExchangeTransferTest : public tz::test::ExchangeTest {
protected:
    // An empty area means the file sits directly in ENV; an area puts it in ENV/areas/<area>.
    ExchangeLocation location(const QString& name = kGroupFile, const QString& area = {}) const {
        return ExchangeLocation(centre(), name, area);
    }
    QString onServer(const QString& relative) const {
        return serverCentreFolder() + QStringLiteral("/ENV/") + relative;
    }
    // The local copy of a location sits in the work folder under the same name.
    QString local(const QString& name = kGroupFile) const { return tz::sys::Folders::work() + u'/' + name; }
    void putLocal(const QByteArray& contents, const QString& name = kGroupFile) const {
        tz::sys::writeFileAtomically(local(name), contents);
    }
};

TEST_F(ExchangeTransferTest, AFileMissingFromTheServerLeavesTheLocalCopyAndMakesTheExchangeFolder) {
    putLocal("copia anterior");
    auto s = session();
    // No ENV folder exists yet.
    const TransferResult result = ExchangeTransfer::download(s, location());
    ASSERT_EQ(result.outcome, TransferOutcome::NotOnServer) << show(result);
    EXPECT_FALSE(result.stamp.isKnown());
    // onServer({}) is the ENV folder itself. A download creates it, even though there is nothing
    // to fetch.
    EXPECT_TRUE(QFileInfo(onServer({})).isDir());
    EXPECT_EQ(tz::sys::readFile(local()), QByteArray("copia anterior"));
}

TEST_F(ExchangeTransferTest, ADownloadFetchesTheFileWithItsFullStamp) {
    putFolderOnServer(QStringLiteral("ENV"));
    // A folder that carries a .csv name must count as not on the server.
    putFolderOnServer(QStringLiteral("ENV/2023P3A2P3.csv")); // a folder is not a file
    putOnServer(QStringLiteral("ENV/") + kGroupFile, "99000001;000101;\r\n");
    putOnServer(QStringLiteral("ENV/otro.csv"), "x");
    // Set directly on the served file, so the stamp's modified time can be compared exactly.
    const QDateTime modified(QDate(2023, 11, 2), QTime(8, 15, 30), Qt::UTC);
    QFile served(onServer(kGroupFile));
    ASSERT_TRUE(served.open(QIODevice::ReadWrite));
    ASSERT_TRUE(served.setFileTime(modified, QFileDevice::FileModificationTime));
    served.close();

    auto s = session();
    const TransferResult result = ExchangeTransfer::download(s, location());
    ASSERT_EQ(result.outcome, TransferOutcome::Downloaded) << show(result);
    EXPECT_EQ(tz::sys::readFile(local()), QByteArray("99000001;000101;\r\n"));
    EXPECT_EQ(result.stamp.modified, modified);
    // 18 bytes: eight digits, ';', six digits, ';' and CR LF.
    EXPECT_EQ(result.stamp.size, 18);
    EXPECT_EQ(result.stamp.sha256,
              QCryptographicHash::hash("99000001;000101;\r\n", QCryptographicHash::Sha256));
    // Sorted because the listing order is not fixed. The folder is missing from the list, so only
    // regular files of ENV are listed.
    QStringList listed = result.listed;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{kGroupFile, QStringLiteral("otro.csv")}));

    const TransferResult folder = ExchangeTransfer::download(s, location(QStringLiteral("2023P3A2P3.csv")));
    EXPECT_EQ(folder.outcome, TransferOutcome::NotOnServer) << show(folder);
    // Nothing is written locally for a name that is a folder on the server.
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("2023P3A2P3.csv"))));
}

TEST_F(ExchangeTransferTest, AnAreaDownloadMakesTheAreaFoldersOfASchoolWithoutThem) {
    putFolderOnServer(QStringLiteral("ENV"));
    auto s = session();
    const TransferResult result =
        ExchangeTransfer::download(s, location(QStringLiteral("2023P3A2P3MA.csv"), QStringLiteral("MA")));
    EXPECT_EQ(result.outcome, TransferOutcome::NotOnServer) << show(result);
    EXPECT_TRUE(QFileInfo(onServer(QStringLiteral("areas/MA"))).isDir());
}

TEST_F(ExchangeTransferTest, AnUploadMakesTheAreaFoldersButNeverTheExchangeFolder) {
    putLocal("notas del área\r\n", QStringLiteral("2023S1A1S1GE.csv"));
    auto s = session();
    const ExchangeLocation area = location(QStringLiteral("2023S1A1S1GE.csv"), QStringLiteral("GE"));

    // Without ENV, both the area upload and the plain upload fail.
    TransferResult result = ExchangeTransfer::upload(s, area);
    EXPECT_EQ(result.outcome, TransferOutcome::Failed) << show(result);
    result = ExchangeTransfer::upload(s, location(QStringLiteral("2023S1A1S1GE.csv")));
    EXPECT_EQ(result.outcome, TransferOutcome::Failed) << show(result);
    EXPECT_FALSE(QFile::exists(onServer({}))) << "no upload creates the exchange folder";

    putFolderOnServer(QStringLiteral("ENV"));
    // Once ENV exists, the upload creates areas/GE under it and writes the file there.
    result = ExchangeTransfer::upload(s, area);
    ASSERT_EQ(result.outcome, TransferOutcome::Uploaded) << show(result);
    EXPECT_EQ(tz::sys::readFile(onServer(QStringLiteral("areas/GE/2023S1A1S1GE.csv"))),
              QByteArray("notas del área\r\n"));
    EXPECT_TRUE(result.stamp.isKnown());

    // What the upload reports is what the next download sees.
    const TransferResult again = ExchangeTransfer::download(s, area);
    ASSERT_EQ(again.outcome, TransferOutcome::Downloaded) << show(again);
    // The stamp from the upload matches what a download of the same file reads back.
    EXPECT_FALSE(again.stamp.changedSince(result.stamp));
    EXPECT_EQ(again.stamp, result.stamp);
}

TEST_F(ExchangeTransferTest, AnUploadOfAMissingLocalFileFails) {
    putFolderOnServer(QStringLiteral("ENV"));
    auto s = session();
    const TransferResult result = ExchangeTransfer::upload(s, location());
    EXPECT_EQ(result.outcome, TransferOutcome::Failed) << show(result);
    EXPECT_FALSE(result.message.isEmpty());
}

TEST_F(ExchangeTransferTest, ADownloadCutMidwayIsAFailureAndKeepsTheLocalCopy) {
    putFolderOnServer(QStringLiteral("ENV"));
    // 6 MiB, so the transfer runs through more than one progress call before it ends.
    putOnServer(QStringLiteral("ENV/") + kGroupFile, QByteArray(6 * 1024 * 1024, 'n'));
    putLocal("copia anterior");
    bool killed = false;
    auto s = session();
    // Kills the server's connections on the first progress call and keeps returning true, so the
    // failure comes from the cut, not from a cancel.
    const TransferResult result = ExchangeTransfer::download(s, location(), [&](qint64, qint64) {
        if (!killed) {
            killed = true;
            sftpServer().killConnections();
        }
        return true;
    });
    ASSERT_TRUE(killed);
    EXPECT_EQ(result.outcome, TransferOutcome::Failed) << show(result);
    EXPECT_TRUE(result.errorKind.has_value());
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(tz::sys::readFile(local()), QByteArray("copia anterior"));
    // The only file left in the work folder is the old copy; no partial download remains.
    EXPECT_EQ(QDir(tz::sys::Folders::work()).entryList(QDir::Files), QStringList{kGroupFile})
        << "no partial file";
}

TEST_F(ExchangeTransferTest, AFailedConnectionIsNoConnectionWithItsKind) {
    putFolderOnServer(QStringLiteral("ENV"));
    // Records any question put to the user; the last check expects none at all, even for a changed
    // host key.
    ScriptedAvisos avisos;
    {
        // A closed port gives NoRoute; each block restores the setting it changed so the next
        // block connects.
        setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
        auto s = session();
        const TransferResult result = ExchangeTransfer::download(s, location());
        EXPECT_EQ(result.outcome, TransferOutcome::NoConnection) << show(result);
        EXPECT_EQ(result.errorKind, ErrorKind::NoRoute);
        setSetting(tz::data::settings::kServerPort, sftpServer().port);
    }
    {
        setSetting(tz::data::settings::kServerPassword, QStringLiteral("no es la clave"));
        auto s = session();
        // The upload has no local file, yet the result is NoConnection, so the refused login is
        // what gets reported.
        const TransferResult result = ExchangeTransfer::upload(s, location());
        EXPECT_EQ(result.outcome, TransferOutcome::NoConnection) << show(result);
        EXPECT_EQ(result.errorKind, ErrorKind::AuthRefused);
        setSetting(tz::data::settings::kServerPassword, sftpServer().password);
    }
    {
        const QString keyFile = m_home.filePath(QStringLiteral("otra_clave"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                                    {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                     QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyFile}),
                  0);
        const QByteArray otherKey =
            tz::sys::readFile(keyFile + QStringLiteral(".pub")).split(' ').mid(0, 2).join(' ');
        // Trusts a freshly made key for the server's address, so the server's real key no longer
        // matches.
        tz::sys::writeFileAtomically(knownHostsFile(),
                                     QStringLiteral("[127.0.0.1]:%1 ").arg(sftpServer().port).toLatin1() +
                                         otherKey + '\n');
        auto s = session();
        const TransferResult result = ExchangeTransfer::check(s, location());
        EXPECT_EQ(result.outcome, TransferOutcome::NoConnection) << show(result);
        EXPECT_EQ(result.errorKind, ErrorKind::HostKeyChanged);
    }
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
}

TEST_F(ExchangeTransferTest, TheCheckFindsOnlyAFileWithData) {
    putFolderOnServer(QStringLiteral("ENV"));
    // An empty file counts as not on the server, just like a missing one.
    putOnServer(QStringLiteral("ENV/vacio.csv"), {});
    putOnServer(QStringLiteral("ENV/lleno.csv"), "1;");
    auto s = session();
    EXPECT_EQ(ExchangeTransfer::check(s, location(QStringLiteral("vacio.csv"))).outcome,
              TransferOutcome::NotOnServer);
    EXPECT_EQ(ExchangeTransfer::check(s, location(QStringLiteral("falta.csv"))).outcome,
              TransferOutcome::NotOnServer);
    // Only a file with data is Found, and its stamp carries the size of 2 bytes.
    const TransferResult full = ExchangeTransfer::check(s, location(QStringLiteral("lleno.csv")));
    EXPECT_EQ(full.outcome, TransferOutcome::Found);
    EXPECT_EQ(full.stamp.size, 2);
}
