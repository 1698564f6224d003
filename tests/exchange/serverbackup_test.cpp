/*
 * Tests ServerBackup against the loopback SFTP server. The fixture fills a data folder with a
 * fixed file list, one symbolic link and one admission row; each test runs a partial, full or
 * results upload through a session, then checks the result, the status texts and what the centre's
 * server folder holds. checkBackup extracts an archive as AES-256, compares its members with
 * expectedMembers, reads the admission rows back from the enciphered copy and confirms the
 * work-folder archive is gone. The last test runs the same backups through the admin tool as a
 * separate process.
 */
#include "data/appsettings.h"
#include "data/schooldatabase.h"
#include "exchange/serverbackup.h"
#include "exchangetest.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/zip/zip.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::data::SchoolDatabase;
using tz::exchange::ServerBackup;
using tz::exchange::ServerBackupResult;
using Kind = ServerBackup::Kind;

namespace {

// Password given to every extraction of a server archive, both in extractedAes and in the
// results-archive test.
const QString kPassword = QStringLiteral("r_o_t_u_l_a_r_cuadernito");

// Files of a data folder, and which backup holds each.
struct DataFile {
    const char* name;
    bool partial;
    bool full;
};
constexpr DataFile kDataFiles[] = {
    {"Alumnos.dbf", true, true},     {"claves.dbf", true, true},      {"vdradmision.dbf", true, true},
    {"vdrfestivos.dbf", true, true}, {"vdrfamilia.dbf", false, true}, {"vdrlibros.dbt", true, true},
    {"vdrlocal.dbf", false, true},   {"Letras.mdx", true, true},      {"Lcrx.mdx", true, true},
    {"Lotro.dbf", false, true},      {"EVAL.DBF", true, true},        {"ficha.abs", false, true},
    {"notas.txt", true, false},      {"Tabla.dbf", false, true},      {"zz.tmp", false, false},
};

QStringList expectedMembers(Kind kind) {
    // The work tables and, enciphered apart, the admission rows.
    QStringList names = {QStringLiteral("trabajo.sqlite"), QStringLiteral("vdradmision.ABS")};
    for (const DataFile& file : kDataFiles)
        if (kind == Kind::Partial ? file.partial : file.full)
            names.append(QString::fromLatin1(file.name));
    // The sort ignores case, as sorted() does, so both sides of a comparison order names such as
    // Alumnos.dbf and claves.dbf the same way.
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList sorted(QStringList list) {
    list.sort(Qt::CaseInsensitive);
    return list;
}

// Turns a result into "done: " or "failed: " followed by its message, for assertion output.
std::string show(const ServerBackupResult& result) {
    return (result.done ? "done: " : "failed: ") + result.message.toStdString();
}

} // namespace

// SetUp writes every kDataFiles entry, adds Enlace.dbf as a link to zz.tmp, opens the school
// database on the folder and inserts one admission row. TearDown releases the handle before
// closing that database.
class ServerBackupTest : public tz::test::ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        tz::sys::makeFolder(dataFolder());
        for (const DataFile& file : kDataFiles)
            tz::sys::writeFileAtomically(QDir(dataFolder()).filePath(QString::fromLatin1(file.name)),
                                         QByteArray("contenido de ") + file.name);
        // A link is never followed into the backup.
        ASSERT_TRUE(QFile::link(QDir(dataFolder()).filePath(QStringLiteral("zz.tmp")),
                                QDir(dataFolder()).filePath(QStringLiteral("Enlace.dbf"))));
        db = SchoolDatabase::open(dataFolder());
        // This single row, Lucía, is what admissionRowsIn must find in the backed-up
        // vdradmision.ABS.
        tz::db::run(db, QStringLiteral("INSERT INTO vdradmision (numero, nomb) VALUES (?, ?)"),
                    {QStringLiteral("1000"), QStringLiteral("Lucía")});
    }
    void TearDown() override {
        // The handle is released first, so SchoolDatabase::close runs with no QSqlDatabase copy
        // left open.
        db = QSqlDatabase();
        SchoolDatabase::close();
        ExchangeTest::TearDown();
    }

    // Each call builds a new ServerBackup. Tests keep one in a variable when state must carry
    // between calls on the same object.
    ServerBackup backup() const { return ServerBackup(centre(), dataFolder(), tz::sys::Folders::work()); }
    QString onServer(const QString& name) const { return serverCentreFolder() + u'/' + name; }
    QStringList serverFiles() const {
        // Hidden files are listed too, so a leftover dot-file from an upload would also show up in
        // the counts.
        return QDir(serverCentreFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Extracts an archive of the server as WinZip AES-256 throughout (anything else is refused).
    QMap<QString, QByteArray> extractedAes(const QString& name) {
        // Extracts into a scratch folder named after the archive; checkBackup later uses that
        // folder to find vdradmision.ABS.
        const QString folder = scratch.filePath(name);
        tz::zip::extractAllAes256(onServer(name), kPassword, folder);
        return tz::test::filesUnder(folder);
    }
    // The admission rows of a backed-up work file.
    QStringList admissionRowsIn(const QString& workFile) {
        QStringList names;
        {
            // Opened read-only with the database password under the connection name "copia". The
            // block ensures the handle and the query are destroyed before tz::db::close removes
            // that connection.
            const QSqlDatabase copy = tz::db::EncryptedDatabase::open(
                workFile, tz::data::settings::databasePassword(), QStringLiteral("copia"),
                tz::db::EncryptedDatabase::Mode::ReadOnly);
            QSqlQuery q = tz::db::run(copy, QStringLiteral("SELECT nomb FROM vdradmision"));
            while (q.next())
                names.append(q.value(0).toString());
        }
        tz::db::close(QStringLiteral("copia"));
        return names;
    }
    void checkBackup(const QString& serverName, Kind kind) {
        const QMap<QString, QByteArray> members = extractedAes(serverName);
        EXPECT_EQ(sorted(members.keys()), expectedMembers(kind));
        for (const auto& [name, contents] : members.asKeyValueRange()) {
            // These two members are databases; they are checked through admissionRowsIn rather
            // than compared byte for byte.
            if (name == u"trabajo.sqlite" || name == u"vdradmision.ABS")
                continue;
            EXPECT_EQ(contents, QByteArray("contenido de ") + name.toLatin1()) << name.toStdString();
        }
        EXPECT_EQ(admissionRowsIn(scratch.filePath(serverName + QStringLiteral("/vdradmision.ABS"))),
                  QStringList{QStringLiteral("Lucía")});
        // The archive was built in the work folder and is gone once sent.
        EXPECT_FALSE(
            QFile::exists(QDir(tz::sys::Folders::work()).filePath(centre() + QStringLiteral(".zip"))));
    }

    QSqlDatabase db;
    QTemporaryDir scratch;
};

TEST_F(ServerBackupTest, APartialBackupGoesUnderTheTimeOfItsUploadAsAnAesArchive) {
    QStringList statuses;
    ServerBackup::Callbacks callbacks;
    // Records each status text in order, so the exact sequence of two texts can be checked.
    callbacks.status = [&statuses](const QString& text) { statuses.append(text); };

    auto s = session();
    ServerBackup partial = backup();
    const QDateTime before = QDateTime::currentDateTime();
    const ServerBackupResult result = partial.copiaParcial(s, db, callbacks);
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(result.done) << show(result);
    EXPECT_EQ(result.message, QStringLiteral("Proceso de envío finalizado"));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Se está realizando la copia"),
                                     QStringLiteral("Se está transfiriendo el archivo")}));

    const QStringList onServerNow = serverFiles();
    ASSERT_EQ(onServerNow.size(), 1) << onServerNow.join(u' ').toStdString();
    const QString name = onServerNow.first();
    // The name must match serverName for the time taken before or after the call, which allows for
    // the clock ticking over during the upload.
    EXPECT_TRUE(name == ServerBackup::serverName(Kind::Partial, centre(), before) ||
                name == ServerBackup::serverName(Kind::Partial, centre(), after))
        << name.toStdString();
    // The name is the centre followed by exactly twelve more characters and a four-character tail.
    EXPECT_EQ(name.size(), centre().size() + 12 + 4);
    EXPECT_TRUE(result.serverFile.endsWith(u'/' + centre() + u'/' + name)) << result.serverFile.toStdString();
    checkBackup(name, Kind::Partial);
}

TEST_F(ServerBackupTest, AFullBackupReplacesTheServerCopyOnlyWhenWhole) {
    // The full backup's name does not depend on the time. An older copy is placed under it first,
    // so the test can see it replaced.
    const QString full = centre() + QStringLiteral("FULL.zip");
    EXPECT_EQ(ServerBackup::serverName(Kind::Full, centre(), QDateTime::currentDateTime()), full);
    putOnServer(full, "copia completa anterior");

    QStringList statuses;
    ServerBackup::Callbacks callbacks;
    callbacks.status = [&statuses](const QString& text) { statuses.append(text); };
    auto s = session();
    const ServerBackupResult result = backup().copiacompletaAUT(s, callbacks);
    ASSERT_TRUE(result.done) << show(result);
    EXPECT_EQ(result.message, QString()); // no closing box for the full backup
    EXPECT_EQ(statuses.value(0), QStringLiteral("Se está realizando la copia completa"));
    // Only one file remains on the server, and checkBackup confirms it now holds the new backup.
    EXPECT_EQ(serverFiles(), QStringList{full});
    checkBackup(full, Kind::Full);
}

// A failed upload says its own cause, names where the backup was going and leaves the server copy.
TEST_F(ServerBackupTest, AFailedUploadSaysItsRealCause) {
    const QString full = centre() + QStringLiteral("FULL.zip");
    const QString centreFolder = serverCentreFolder();
    const QString elsewhere = centreFolder + QStringLiteral(".fuera");
    const auto writable = [&] {
        return QFile::setPermissions(centreFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Big enough, and not compressible, to take several blocks on the way.
    QByteArray noise(4 * 1024 * 1024, Qt::Uninitialized);
    // noise.size() / 4 words of 32 bits cover all 4 MiB with random data. That makes Alumnos.dbf
    // incompressible, so the transfer callback is reached mid-upload.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    tz::sys::writeFileAtomically(QDir(dataFolder()).filePath(QStringLiteral("Alumnos.dbf")), noise);
    // Each case prepares one failure: the centre folder renamed away, the folder stripped of owner
    // write permission, or every connection killed at the first transfer callback.
    const struct {
        const char* name;
        std::function<void()> before;
        bool cutOnTheWay;
        QString starts;
        QString says;
    } cases[] = {
        {"folder missing", [&] { ASSERT_TRUE(QDir().rename(centreFolder, elsewhere)); }, false,
         QStringLiteral("No existe la carpeta solicitada /"),
         u'/' + centre() + u'/' + full + QStringLiteral(".  :")},
        {"access refused",
         [&] {
             ASSERT_TRUE(QFile::setPermissions(centreFolder, QFile::ReadOwner | QFile::ExeOwner |
                                                                 QFile::ReadOther | QFile::ExeOther));
         },
         false, QStringLiteral("No se ha podido enviar la copia a /"),
         QStringLiteral("no permite el acceso")},
        {"connection lost", [] {}, true, QStringLiteral("No se ha podido enviar la copia a "),
         QStringLiteral("Se ha perdido la conexión")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putOnServer(full, "copia completa anterior");
        c.before();
        ServerBackup::Callbacks callbacks;
        bool cut = false;
        // Only the first call kills the connections. Later calls, and all calls in the other
        // cases, let the transfer continue.
        callbacks.transfer = [&](qint64, qint64) {
            if (c.cutOnTheWay && !cut) {
                cut = true;
                tz::test::sftpServer().killConnections();
            }
            return true;
        };
        auto s = session();
        const ServerBackupResult refused = backup().copiacompletaAUT(s, callbacks);
        // The folder and its permissions are restored before the expectations, so the next case
        // and the read of onServer(full) find the folder usable even if an expectation fails.
        if (QFile::exists(elsewhere))
            QDir().rename(elsewhere, centreFolder);
        writable();
        EXPECT_FALSE(refused.done);
        EXPECT_TRUE(refused.message.startsWith(c.starts)) << refused.message.toStdString();
        EXPECT_TRUE(refused.message.contains(c.says)) << refused.message.toStdString();
        EXPECT_TRUE(refused.message.contains(u'/' + centre() + u'/' + full)) << refused.message.toStdString();
        // In every case, the earlier full copy on the server must still hold its old contents.
        EXPECT_EQ(tz::sys::readFile(onServer(full)), QByteArray("copia completa anterior"));
    }
}

// Removes every data file, closes the database and deletes trabajo.sqlite, leaving the full backup
// nothing to copy. It must fail with a message about the data folder and leave FULL.zip as it was.
TEST_F(ServerBackupTest, NothingToCopyLeavesTheServerCopy) {
    putOnServer(centre() + QStringLiteral("FULL.zip"), "copia completa anterior");
    for (const QString& name : QDir(dataFolder()).entryList(QDir::Files | QDir::System))
        QFile::remove(QDir(dataFolder()).filePath(name));
    // The handle is dropped and the database closed before trabajo.sqlite is deleted, so the file
    // is no longer in use.
    db = QSqlDatabase();
    SchoolDatabase::close();
    QFile::remove(QDir(dataFolder()).filePath(QStringLiteral("trabajo.sqlite")));

    auto s = session();
    const ServerBackupResult result = backup().copiacompletaAUT(s);
    EXPECT_FALSE(result.done);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("La carpeta de datos "))) << show(result);
    EXPECT_EQ(tz::sys::readFile(onServer(centre() + QStringLiteral("FULL.zip"))),
              QByteArray("copia completa anterior"));
}

// Without guardian types in the master data the partial backup is off for the rest of the run.
TEST_F(ServerBackupTest, EmptyMasterDataTurnThePartialBackupOff) {
    // Saves the vdrtipotut rows into a temporary table before emptying it, so they can be put back
    // between attempts.
    tz::db::run(db, QStringLiteral("CREATE TEMP TABLE tipos AS SELECT * FROM vdrtipotut"));
    tz::db::run(db, QStringLiteral("DELETE FROM vdrtipotut"));
    auto s = session();
    ServerBackup partial = backup();
    // Both attempts use the same object. The rows are restored after the first refusal, yet the
    // second attempt is still refused.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ServerBackupResult result = partial.copiaParcial(s, db);
        EXPECT_FALSE(result.done);
        EXPECT_EQ(result.message, ServerBackup::masterDataMessage());
        tz::db::run(db, QStringLiteral("INSERT INTO vdrtipotut SELECT * FROM tipos"));
    }
    EXPECT_TRUE(serverFiles().isEmpty());
    // A newly built ServerBackup succeeds with the restored rows, so the refusal belonged only to
    // the earlier object.
    EXPECT_TRUE(backup().copiaParcial(s, db).done);
}

TEST_F(ServerBackupTest, TheResultsFilesGoAsOneArchive) {
    QTemporaryDir yaye;
    // resulpri1.txt and RESULPRIP6.TXT are sent, while resulpri.csv and notas.txt are not; the
    // letter case of the names does not decide which files go.
    const std::pair<const char*, bool> files[] = {
        {"resulpri1.txt", true}, {"RESULPRIP6.TXT", true}, {"resulpri.csv", false}, {"notas.txt", false}};
    QStringList expected;
    for (const auto& [name, sent] : files) {
        tz::sys::writeFileAtomically(yaye.filePath(QString::fromLatin1(name)),
                                     QByteArray("datos de ") + name);
        if (sent)
            expected.append(QString::fromLatin1(name));
    }

    auto s = session();
    const ServerBackupResult result = ServerBackup::ResultadosEvaluacion(s, yaye.path(), centre());
    ASSERT_TRUE(result.done) << show(result);
    const QString name = QStringLiteral("resulpri") + centre() + QStringLiteral(".zip");
    // The server holds one archive named resulpri, the centre and .zip, and no copy of it stays in
    // the source folder.
    EXPECT_EQ(serverFiles(), QStringList{name});
    EXPECT_FALSE(QFile::exists(yaye.filePath(name)));

    // The results archive is read with extractAll rather than the AES-only extraction, using the
    // same password.
    tz::zip::extractAll(onServer(name), kPassword, scratch.filePath(QStringLiteral("r")));
    const QMap<QString, QByteArray> members = tz::test::filesUnder(scratch.filePath(QStringLiteral("r")));
    EXPECT_EQ(sorted(members.keys()), sorted(expected));
    EXPECT_EQ(members.value(QStringLiteral("resulpri1.txt")), QByteArray("datos de resulpri1.txt"));
}

TEST_F(ServerBackupTest, WithoutAConnectionNothingIsSent) {
    QTemporaryDir yaye;
    tz::sys::writeFileAtomically(yaye.filePath(QStringLiteral("resulpri1.txt")), "datos");
    // Points the session at a closed port, so every operation below must fail at connecting.
    setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
    // The three operations are kept as std::function so one loop can run each of them on its own
    // session.
    const std::function<ServerBackupResult(tz::sftp::Session&)> operations[] = {
        [this](tz::sftp::Session& s) { return backup().copiaParcial(s, db); },
        [this](tz::sftp::Session& s) { return backup().copiacompletaAUT(s); },
        [&yaye, this](tz::sftp::Session& s) {
            return ServerBackup::ResultadosEvaluacion(s, yaye.path(), centre());
        },
    };
    for (const auto& operation : operations) {
        auto s = session();
        const ServerBackupResult result = operation(s);
        EXPECT_FALSE(result.done);
        // Each failure message must end with the shared noConnectionMessage, whatever text comes
        // before it.
        EXPECT_TRUE(result.message.endsWith(ServerBackup::noConnectionMessage())) << show(result);
    }
    EXPECT_TRUE(serverFiles().isEmpty());
}

// The administrator's command, from the command line to the archive on the server.
TEST_F(ServerBackupTest, TheAdminToolSendsTheBackups) {
    // The test's database is closed first, so only the tool's process opens the data folder.
    db = QSqlDatabase();
    SchoolDatabase::close();
    const struct {
        const char* command;
        const char* says;
    } commands[] = {{"copia-completa", "Se está realizando la copia completa"},
                    {"copia-parcial", "Proceso de envío finalizado"}};
    for (const auto& [command, says] : commands) {
        QProcess tool;
        // Runs the executable at the path given by TZ_ADMIN_TOOL, for the full backup then the
        // partial one, each for the fixture's centre.
        tool.start(QStringLiteral(TZ_ADMIN_TOOL),
                   {QString::fromLatin1(command), QStringLiteral("--centro"), centre()});
        // Each run gets up to 60 seconds; a nonzero exit code prints the tool's standard error.
        ASSERT_TRUE(tool.waitForFinished(60000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        EXPECT_EQ(tool.exitCode(), 0) << command << ": " << tool.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(says))) << out.toStdString();
    }
    const QStringList sent = serverFiles();
    ASSERT_EQ(sent.size(), 2) << sent.join(u' ').toStdString();
    checkBackup(centre() + QStringLiteral("FULL.zip"), Kind::Full);
    // Exactly two files are on the server, so whichever one is not FULL.zip is the partial backup.
    const QString partial =
        sent.first() == centre() + QStringLiteral("FULL.zip") ? sent.last() : sent.first();
    checkBackup(partial, Kind::Partial);
}
