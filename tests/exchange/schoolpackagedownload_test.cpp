#include "data/appsettings.h"
#include "exchange/schoolpackagedownload.h"
#include "exchange/serverconnection.h"
#include "exchangetest.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"

#include <functional>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

using tz::exchange::DownloadOutcome;
using tz::exchange::DownloadResult;
using tz::exchange::SchoolPackageDownload;
using tz::exchange::ServerConnection;
using tz::test::ExchangeTest;
using tz::test::filesUnder;
using tz::test::servedSchool;
using tz::test::sftpServer;
using Form = SchoolPackageDownload::Form;

namespace {

const QString kNoData = QStringLiteral("No se encuentran datos para actualizar");

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// What the data folder holds after installing a package: its tables, and eval's untouched copies.
QMap<QString, QByteArray> installedFrom(QMap<QString, QByteArray> members) {
    members.insert(QStringLiteral("evalorigen.dbf"), members.value(QStringLiteral("eval.dbf")));
    members.insert(QStringLiteral("evalorigen.mdx"), members.value(QStringLiteral("eval.mdx")));
    return members;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

std::string show(const DownloadResult& result) {
    return "outcome " + std::to_string(int(result.outcome)) + ": " + result.message.toStdString();
}

} // namespace

// Which package the download takes from the centre's server folder, and what it installs.
struct PackageCase {
    const char* name;
    std::function<void(ExchangeTest&)> prepare;
    DownloadOutcome outcome;
    std::optional<Form> form; // the package downloaded
    QStringList listed;       // suffixes after the centre code
};

void PrintTo(const PackageCase& c, std::ostream* os) {
    *os << c.name;
}

class PackageChoiceTest : public ExchangeTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackageChoiceTest, TakesOnlyThePackageNamedExactly) {
    const PackageCase& c = GetParam();
    const auto& school = servedSchool();
    c.prepare(*this);
    const QMap<QString, QByteArray> onServerBefore = filesUnder(serverCentreFolder());

    ScriptedAvisos avisos;
    auto s = session();
    QStringList listedByCallback;
    SchoolPackageDownload::Callbacks callbacks;
    callbacks.listed = [&](const QStringList& names) { listedByCallback = names; };
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s, callbacks);

    ASSERT_EQ(result.outcome, c.outcome) << show(result);
    QStringList listed;
    for (const QString& suffix : c.listed)
        listed.append(centre() + suffix);
    EXPECT_EQ(sorted(result.listed), sorted(listed));
    EXPECT_EQ(listedByCallback, result.listed);
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    // The server's folder is never changed.
    EXPECT_EQ(filesUnder(serverCentreFolder()), onServerBefore);

    if (c.outcome == DownloadOutcome::Done) {
        ASSERT_TRUE(c.form.has_value());
        const QString package = packageName(*c.form);
        EXPECT_EQ(result.package, package);
        EXPECT_TRUE(result.message.isEmpty());
        // Only the chosen package was downloaded, whole.
        EXPECT_EQ(filesUnder(temporaryFolder()).keys(), QStringList{package});
        EXPECT_EQ(filesUnder(temporaryFolder()).value(package), onServerBefore.value(package));
        // The enciphered package is installed whole, memo file included; the plain zip only gives its
        // school tables and their memo file ("leeme.txt" stays in the archive).
        const auto& members = *c.form == Form::Enciphered ? school.encMembers : school.zipMembers;
        EXPECT_EQ(filesUnder(dataFolder()), installedFrom(members));
        EXPECT_TRUE(filesUnder(dataFolder()).contains(QStringLiteral("vdrescudologo.dbt")));
        EXPECT_EQ(sorted(result.installed), sorted(installedFrom(members).keys()));
        EXPECT_EQ(entriesOf(dataFolder()).size(), installedFrom(members).size()) << "no staging left behind";
    } else {
        EXPECT_TRUE(filesUnder(temporaryFolder()).isEmpty()) << "nothing is downloaded";
        EXPECT_TRUE(filesUnder(dataFolder()).isEmpty());
    }
    if (c.outcome == DownloadOutcome::NoData) {
        EXPECT_EQ(result.message, kNoData);
    }
    if (c.outcome == DownloadOutcome::Failed) {
        EXPECT_TRUE(
            result.message.startsWith(QStringLiteral("Descarga Error en la actualización de datos : ")))
            << result.message.toStdString();
        EXPECT_TRUE(result.message.contains(centre())) << result.message.toStdString();
    }
}

namespace {

void copyPackage(ExchangeTest& t, Form form, const QString& name = {}) {
    const auto& s = servedSchool().summary;
    t.copyToServer(name.isEmpty() ? t.packageName(form) : name,
                   form == Form::Enciphered ? s.aesPackage : servedSchool().zipWithReadme);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Servidor, PackageChoiceTest,
    ::testing::Values(PackageCase{"AmbasFormas",
                                  [](ExchangeTest& t) {
                                      copyPackage(t, Form::Zip);
                                      copyPackage(t, Form::Enciphered);
                                  },
                                  DownloadOutcome::Done,
                                  Form::Enciphered,
                                  {"DIA.enc", "DIA.zip"}},
                      PackageCase{"SoloZip",
                                  [](ExchangeTest& t) { copyPackage(t, Form::Zip); },
                                  DownloadOutcome::Done,
                                  Form::Zip,
                                  {"DIA.zip"}},
                      PackageCase{"NingunaForma",
                                  [](ExchangeTest& t) {
                                      t.putOnServer(QStringLiteral("leeme.txt"), "hola");
                                      t.putOnServer(t.centre() + QStringLiteral("DIA.txt"), "hola");
                                      t.putOnServer(t.centre() + QStringLiteral("DIA.zip.part"), "hola");
                                      t.putFolderOnServer(QStringLiteral("ENV"));
                                  },
                                  DownloadOutcome::NoData,
                                  std::nullopt,
                                  {}},
                      PackageCase{"CarpetasConElNombreDelPaquete",
                                  [](ExchangeTest& t) {
                                      t.putFolderOnServer(t.packageName(Form::Zip));
                                      t.putFolderOnServer(t.packageName(Form::Enciphered));
                                  },
                                  DownloadOutcome::NoData,
                                  std::nullopt,
                                  {}},
                      PackageCase{"CarpetaEncYFicheroZip",
                                  [](ExchangeTest& t) {
                                      t.putFolderOnServer(t.packageName(Form::Enciphered));
                                      copyPackage(t, Form::Zip);
                                  },
                                  DownloadOutcome::Done,
                                  Form::Zip,
                                  {"DIA.zip"}},
                      PackageCase{"EnlaceConElNombreDelPaquete",
                                  [](ExchangeTest& t) {
                                      copyPackage(t, Form::Enciphered, QStringLiteral("otro.enc"));
                                      t.putLinkOnServer(t.packageName(Form::Enciphered),
                                                        QStringLiteral("otro.enc"));
                                      copyPackage(t, Form::Zip);
                                  },
                                  DownloadOutcome::Done,
                                  Form::Zip,
                                  {"DIA.zip"}},
                      PackageCase{"NombresEnOtrasMayusculas",
                                  [](ExchangeTest& t) {
                                      copyPackage(t, Form::Zip, t.centre() + QStringLiteral("dia.zip"));
                                      copyPackage(t, Form::Enciphered,
                                                  t.centre() + QStringLiteral("DIA.ENC"));
                                  },
                                  DownloadOutcome::NoData,
                                  std::nullopt,
                                  {}},
                      PackageCase{"SinCarpetaDelCentro",
                                  [](ExchangeTest& t) { QDir(t.serverCentreFolder()).removeRecursively(); },
                                  DownloadOutcome::Failed,
                                  std::nullopt,
                                  {}}),
    [](const ::testing::TestParamInfo<PackageCase>& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, InstallsOverAnEarlierRunAndReportsProgress) {
    copyPackage(*this, Form::Enciphered);
    putOldTables();
    // An older package spelt the names otherwise; they must not shadow the new tables.
    QFile upper(dataFolder() + QStringLiteral("/ALUMNOS.DBF"));
    ASSERT_TRUE(upper.open(QIODevice::WriteOnly));
    upper.write("viejo");
    upper.close();
    QFile other(dataFolder() + QStringLiteral("/notas-propias.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("mío");
    other.close();

    qint64 announced = -1;
    qint64 lastDone = 0;
    qint64 lastTotal = 0;
    std::optional<Form> extracting;
    int lastPercent = -1;
    SchoolPackageDownload::Callbacks callbacks;
    callbacks.downloading = [&](const QString& name, qint64 size) {
        EXPECT_EQ(name, packageName(Form::Enciphered));
        announced = size;
    };
    callbacks.transfer = [&](qint64 done, qint64 total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        return true;
    };
    callbacks.extracting = [&](Form form) { extracting = form; };
    callbacks.extraction = [&](int percent) {
        EXPECT_GE(percent, lastPercent);
        lastPercent = percent;
        return true;
    };
    ScriptedAvisos avisos;
    auto s = session();
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s, callbacks);
    ASSERT_EQ(result.outcome, DownloadOutcome::Done) << show(result);

    const qint64 size = QFileInfo(servedSchool().summary.aesPackage).size();
    EXPECT_EQ(announced, size);
    EXPECT_EQ(lastDone, size);
    EXPECT_EQ(lastTotal, size);
    EXPECT_EQ(extracting, Form::Enciphered);
    EXPECT_EQ(lastPercent, 100);

    auto expected = installedFrom(servedSchool().encMembers);
    expected.insert(QStringLiteral("notas-propias.txt"), "mío");
    EXPECT_EQ(filesUnder(dataFolder()), expected);
    EXPECT_EQ(filesUnder(dataFolder()).value(QStringLiteral("evalorigen.dbf")),
              filesUnder(dataFolder()).value(QStringLiteral("eval.dbf")));
    EXPECT_EQ(filesUnder(dataFolder()).value(QStringLiteral("evalorigen.mdx")),
              filesUnder(dataFolder()).value(QStringLiteral("eval.mdx")));
}

TEST_F(ExchangeTest, DroppedConnectionKeepsThePreviousTables) {
    putOnServer(packageName(Form::Enciphered), randomBytes(48 * 1024 * 1024));
    putOldTables();
    const auto before = filesUnder(dataFolder());

    bool killed = false;
    SchoolPackageDownload::Callbacks callbacks;
    callbacks.transfer = [&](qint64, qint64) {
        if (!killed) {
            killed = true;
            sftpServer().killConnections();
        }
        return true;
    };
    ScriptedAvisos avisos;
    auto s = session();
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s, callbacks);

    ASSERT_TRUE(killed);
    ASSERT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Descarga Error en la actualización de datos : ")))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("conexión"))) << result.message.toStdString();
    EXPECT_EQ(filesUnder(dataFolder()), before);
    EXPECT_TRUE(entriesOf(temporaryFolder()).isEmpty()) << "no partial package is left";
}

TEST_F(ExchangeTest, WrongPackagePasswordKeepsThePreviousTables) {
    copyPackage(*this, Form::Enciphered);
    putOldTables();
    const auto before = filesUnder(dataFolder());
    setSetting(tz::data::settings::kPackageAesPassword, QStringLiteral("no es la clave del paquete"));

    ScriptedAvisos avisos;
    auto s = session();
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s);

    ASSERT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
    EXPECT_TRUE(
        result.message.startsWith(QStringLiteral("Descompresión Error en la actualización de datos : ")))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("contraseña"))) << result.message.toStdString();
    EXPECT_EQ(filesUnder(dataFolder()), before);
    EXPECT_EQ(entriesOf(dataFolder()).size(), before.size()) << "no staging left behind";
}

TEST_F(ExchangeTest, ServerDownIsNoConnection) {
    copyPackage(*this, Form::Enciphered);
    setSetting(tz::data::settings::kServerPort, tz::test::closedPort());

    ScriptedAvisos avisos;
    auto s = session();
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s);

    ASSERT_EQ(result.outcome, DownloadOutcome::NoConnection) << show(result);
    EXPECT_TRUE(result.message.startsWith(
        QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a internet\n"
                       "o contacte con su coordinador Talex provincial.")))
        << result.message.toStdString();
    EXPECT_TRUE(filesUnder(temporaryFolder()).isEmpty());
}

TEST_F(ExchangeTest, UnknownServerKeyIsTrustedOnlyWhenConfirmed) {
    copyPackage(*this, Form::Enciphered);
    QFile::remove(knownHostsFile());
    const QString fingerprint = sftpServer().hostKeyFingerprint();

    {
        ScriptedAvisos avisos;
        avisos.questionAnswers = {false};
        auto s = session();
        const DownloadResult result = SchoolPackageDownload(centre()).perform(s);
        ASSERT_EQ(result.outcome, DownloadOutcome::NoConnection) << show(result);
        ASSERT_EQ(avisos.questionsAsked.size(), 1);
        EXPECT_TRUE(avisos.questionsAsked[0].contains(fingerprint)) << avisos.questionsAsked[0].toStdString();
        EXPECT_TRUE(result.message.contains(fingerprint)) << result.message.toStdString();
        EXPECT_FALSE(QFile::exists(knownHostsFile()));
        EXPECT_TRUE(filesUnder(temporaryFolder()).isEmpty());
        EXPECT_TRUE(filesUnder(dataFolder()).isEmpty());
    }
    {
        ScriptedAvisos avisos;
        avisos.questionAnswers = {true};
        auto s = session();
        const DownloadResult result = SchoolPackageDownload(centre()).perform(s);
        ASSERT_EQ(result.outcome, DownloadOutcome::Done) << show(result);
        EXPECT_EQ(avisos.questionsAsked.size(), 1);
        EXPECT_EQ(filesUnder(dataFolder()), installedFrom(servedSchool().encMembers));
    }
    // Stored: the next connection asks nothing.
    const QString key = sftpServer().knownHostsLine.section(QLatin1Char(' '), 2, 2);
    QFile stored(knownHostsFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().contains(key.toLatin1()));
    ScriptedAvisos avisos;
    auto s = session();
    EXPECT_EQ(SchoolPackageDownload(centre()).perform(s).outcome, DownloadOutcome::Done);
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
}

TEST_F(ExchangeTest, ChangedServerKeyIsRefused) {
    copyPackage(*this, Form::Enciphered);
    const QString keyFile = m_home.filePath(QStringLiteral("otra_clave"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                                {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                 QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyFile}),
              0);
    QFile publicKey(keyFile + QStringLiteral(".pub"));
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    const QByteArray otherKey = publicKey.readAll().split(' ').mid(0, 2).join(' ');
    QFile knownHosts(knownHostsFile());
    ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
    knownHosts.write(QStringLiteral("[127.0.0.1]:%1 ").arg(sftpServer().port).toLatin1() + otherKey + '\n');
    knownHosts.close();

    ScriptedAvisos avisos;
    avisos.questionAnswers = {true, true};
    auto s = session();
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s);

    ASSERT_EQ(result.outcome, DownloadOutcome::NoConnection) << show(result);
    EXPECT_TRUE(result.message.contains(QStringLiteral("ha cambiado"))) << result.message.toStdString();
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    EXPECT_TRUE(filesUnder(temporaryFolder()).isEmpty());
    EXPECT_TRUE(filesUnder(dataFolder()).isEmpty());
}
