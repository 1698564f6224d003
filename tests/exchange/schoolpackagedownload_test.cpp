#include "data/appsettings.h"
#include "exchange/localfiles.h"
#include "exchange/ownprocess.h"
#include "exchange/packageinstaller.h"
#include "exchange/schoolpackagedownload.h"
#include "exchange/serverconnection.h"
#include "exchangetest.h"
#include "platform/sys/settings.h"
#include "platform/sys/windows1252.h"
#include "platform/ui/avisos.h"
#include "platform/zip/zip.h"
#include "support/editedarchive.h"
#include "support/manymembers.h"
#include "support/sftpserver.h"

#include <functional>
#include <optional>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>
#include <stdexcept>
#include <string>
#include <vector>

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

// Anyone who can write into the school's server folder could leave there a package of many tiny
// members: one of 20,000 installs in time in step with their number, and one of more members than any
// archive may hold is refused before anything of it is read. Either way the start-up goes on within
// seconds, and a refusal leaves the data folder as it was. The time is the processor time the program
// spends (in all its threads, the system's work for it included): what a placing that listed a folder
// once for every file placed multiplied, and what a loaded machine does not stretch as it stretches
// the time on the clock.
TEST_F(ExchangeTest, APackageOfManyTinyMembersInstallsInStepWithTheirNumberOrIsRefusedAtOnce) {
    tz::test::writeFile(dataFolder() + QStringLiteral("/notas-propias.txt"), "mío");
    const QByteArray password = tz::sys::toWindows1252(tz::data::settings::packageAesPassword());
    const struct {
        int members;
        bool installed;
        double seconds; // of processor time: well above what it takes, far below what the placing once took
    } cases[] = {{int(tz::zip::kMaxMembers) + 1, false, 5}, {20000, true, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const QString package = m_home.filePath(QStringLiteral("muchos.enc"));
        tz::test::writeManyTinyMembers(package, c.members, password);
        copyToServer(packageName(Form::Enciphered), package);
        const auto before = filesUnder(dataFolder());

        ScriptedAvisos avisos;
        auto s = session();
        const double cpuAtStart = tz::test::cpuSecondsSoFar();
        const DownloadResult result = SchoolPackageDownload(centre()).perform(s);
        const double seconds = tz::test::cpuSecondsSoFar() - cpuAtStart;

        EXPECT_LT(seconds, c.seconds) << seconds << " s of processor time; " << show(result);
        if (c.installed) {
            ASSERT_EQ(result.outcome, DownloadOutcome::Done) << show(result);
            EXPECT_EQ(result.installed.size(), c.members);
            const QStringList entries = entriesOf(dataFolder());
            EXPECT_EQ(entries.size(), c.members + 1) << "no staging left behind";
            EXPECT_EQ(tz::test::readFile(dataFolder() + QStringLiteral("/f0020000.txt")), "x");
            EXPECT_EQ(tz::test::readFile(dataFolder() + QStringLiteral("/notas-propias.txt")), "mío");
        } else {
            ASSERT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
            EXPECT_EQ(result.message,
                      QStringLiteral("Descompresión Error en la actualización de datos : El archivo %1 está "
                                     "dañado: tiene 65536 elementos y no puede tener más de 65535.")
                          .arg(temporaryFolder() + u'/' + packageName(Form::Enciphered)));
            EXPECT_EQ(filesUnder(dataFolder()), before);
        }
    }
}

// A wrong password is the settings' fault: the message names the setting of the package's form and
// the settings file, and never tells to try again later.
TEST_F(ExchangeTest, WrongPackagePasswordKeepsThePreviousTablesAndNamesTheSetting) {
    putOldTables();
    const auto before = filesUnder(dataFolder());
    // The plain zip first; then, beside it, the enciphered package, which is the one taken.
    for (const auto& [form, setting] :
         {std::pair{Form::Zip, tz::data::settings::kPackageZipPassword},
          std::pair{Form::Enciphered, tz::data::settings::kPackageAesPassword}}) {
        copyPackage(*this, form);
        setSetting(setting, QStringLiteral("no es la clave del paquete"));

        ScriptedAvisos avisos;
        auto s = session();
        const DownloadResult result = SchoolPackageDownload(centre()).perform(s);

        ASSERT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
        EXPECT_TRUE(result.message.startsWith(
            QStringLiteral("Descompresión Error en la actualización de datos : La contraseña del archivo ")))
            << result.message.toStdString();
        EXPECT_TRUE(result.message.contains(
            QStringLiteral(" no es correcta. Corrija el ajuste «%1» del fichero de configuración %2 ")
                .arg(QLatin1String(setting), tz::sys::Settings::filePath())))
            << result.message.toStdString();
        EXPECT_FALSE(result.message.contains(QStringLiteral("más tarde"))) << result.message.toStdString();
        EXPECT_EQ(filesUnder(dataFolder()), before);
        EXPECT_EQ(entriesOf(dataFolder()).size(), before.size()) << "no staging left behind";
    }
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
    trustAnotherHostKey();

    ScriptedAvisos avisos;
    avisos.questionAnswers = {true, true};
    auto s = session();
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s);

    ASSERT_EQ(result.outcome, DownloadOutcome::NoConnection) << show(result);
    EXPECT_TRUE(result.message.contains(QStringLiteral("no coincide"))) << result.message.toStdString();
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    EXPECT_TRUE(filesUnder(temporaryFolder()).isEmpty());
    EXPECT_TRUE(filesUnder(dataFolder()).isEmpty());
}

namespace {

// Writes `members` into `folder` and packs them as the server would, in `form`.
QString packMembers(const QString& folder, const QMap<QString, QByteArray>& members, Form form) {
    QDir().mkpath(folder);
    QList<tz::zip::Source> sources;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        QFile file(folder + u'/' + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            throw std::runtime_error("cannot write " + file.fileName().toStdString());
        sources.append({it.key(), file.fileName()});
    }
    const auto& secrets = servedSchool().summary.secrets;
    const QString archive =
        folder + (form == Form::Enciphered ? QStringLiteral(".enc") : QStringLiteral(".zip"));
    if (form == Form::Enciphered)
        tz::zip::create(archive, sources, secrets.aesPassword, tz::zip::Encryption::Aes256);
    else
        tz::zip::create(archive, sources, secrets.zipPassword, tz::zip::Encryption::Traditional);
    return archive;
}

void runTool(const QString& folder, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString());
}

// Puts the number of records at offset 4 of a table's header.
QByteArray withRecordCount(QByteArray table, quint32 count) {
    qToLittleEndian(count, table.data() + 4);
    return table;
}

} // namespace

// A package whose table does not read whole is refused before the data folder changes; the message
// names the table.
struct DamagedTableCase {
    const char* name;
    Form form;
    QString table; // the table the message names
    std::function<void(QMap<QString, QByteArray>& members)> damage;
    QString notSaid = {}; // what the message must not say
};

void PrintTo(const DamagedTableCase& c, std::ostream* os) {
    *os << c.name;
}

// A package that must be refused: the download over the last run's tables fails and leaves the data
// folder as it was, with no staging behind.
class RefusedPackageTest : public ExchangeTest {
protected:
    DownloadResult downloadRefused(Form form, const QString& package) {
        copyToServer(packageName(form), package);
        putOldTables();
        const auto before = filesUnder(dataFolder());

        ScriptedAvisos avisos;
        auto s = session();
        const DownloadResult result = SchoolPackageDownload(centre()).perform(s);

        EXPECT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
        EXPECT_EQ(filesUnder(dataFolder()), before);
        EXPECT_EQ(entriesOf(dataFolder()).size(), before.size()) << "no staging left behind";
        return result;
    }
};

class DamagedTableTest : public RefusedPackageTest, public ::testing::WithParamInterface<DamagedTableCase> {};

TEST_P(DamagedTableTest, IsRefusedAndTheDataFolderKeepsItsTables) {
    const DamagedTableCase& c = GetParam();
    QMap<QString, QByteArray> members =
        c.form == Form::Enciphered ? servedSchool().encMembers : servedSchool().zipMembers;
    c.damage(members);
    const DownloadResult result =
        downloadRefused(c.form, packMembers(m_home.filePath(QStringLiteral("paquete")), members, c.form));
    ASSERT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Tabla Error en la actualización de datos : El "
                                                         "paquete de datos trae la tabla ") +
                                          c.table + QStringLiteral(" dañada")))
        << result.message.toStdString();
    EXPECT_FALSE(result.message.contains(QStringLiteral(".descarga-"))) << "names the table, not the staging";
    if (!c.notSaid.isEmpty()) {
        EXPECT_FALSE(result.message.contains(c.notSaid)) << result.message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paquete, DamagedTableTest,
    ::testing::Values(
        DamagedTableCase{"MasRegistrosQueElFichero", Form::Enciphered, QStringLiteral("Alumnos.dbf"),
                         [](QMap<QString, QByteArray>& m) {
                             const QString name = QStringLiteral("Alumnos.dbf");
                             m[name] = withRecordCount(
                                 m[name], qFromLittleEndian<quint32>(m[name].constData() + 4) + 3);
                         }},
        DamagedTableCase{"TablaCortada", Form::Zip, QStringLiteral("Grupos.dbf"),
                         [](QMap<QString, QByteArray>& m) { m[QStringLiteral("Grupos.dbf")].chop(200); }},
        DamagedTableCase{"MemoCortado", Form::Enciphered, QStringLiteral("vdrescudologo.dbf"),
                         [](QMap<QString, QByteArray>& m) {
                             QByteArray& memo = m[QStringLiteral("vdrescudologo.dbt")];
                             memo.truncate(memo.size() / 2);
                         }},
        DamagedTableCase{"SinFicheroDeMemos", Form::Zip, QStringLiteral("vdrescudologo.dbf"),
                         [](QMap<QString, QByteArray>& m) { m.remove(QStringLiteral("vdrescudologo.dbt")); }},
        // The memo file, spelt in capitals, comes out of the archive before its table.
        DamagedTableCase{"MemoCortadoAntesQueSuTabla", Form::Enciphered, QStringLiteral("vdrescudologo.dbf"),
                         [](QMap<QString, QByteArray>& m) {
                             QByteArray memo = m.take(QStringLiteral("vdrescudologo.dbt"));
                             memo.truncate(memo.size() / 2);
                             m.insert(QStringLiteral("VDRESCUDOLOGO.DBT"), memo);
                         },
                         QStringLiteral("No se encuentra el fichero de memos")}),
    [](const ::testing::TestParamInfo<DamagedTableCase>& info) { return std::string(info.param.name); });

// Whether the setting's password is wrong or the package damaged is told on the whole package, the
// same way on every run: a password under which a table verified is right, so every other failure is
// damage; one that a table's header refuses is wrong, even where another table's header let it through
// by chance; and a table whose stored bytes would run into the next header is damaged, whatever its
// header then says. Only the password message sends the user to the setting.
enum class Told { WrongPassword, Damaged };

struct DamagedZipCase {
    std::string name;
    // Changes the package of every table in `form` at `path`, read into `package`; returns the password
    // that the setting holds instead of the package's, when it holds another.
    std::function<std::optional<QString>(tz::test::EditedArchive& package, const QString& path, Form form)>
        damage;
    Told told = Told::Damaged;
    bool last = false; // the table the damaged message names: the package's last, else its first
    Form form = Form::Zip;
};

void PrintTo(const DamagedZipCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedZipTest : public RefusedPackageTest, public ::testing::WithParamInterface<DamagedZipCase> {};

namespace {

// The package of every table in `form`, in `folder`. The password zip is made by 7-Zip, which makes
// the check byte of each table's encryption header the top byte of its CRC, as the server's package
// has it.
QString packWhole(const QString& folder, Form form) {
    if (form == Form::Enciphered)
        return packMembers(folder, servedSchool().encMembers, Form::Enciphered);
    const QString archive = packMembers(folder, servedSchool().zipMembers, Form::Zip);
    QFile::remove(archive);
    runTool(folder, QStringLiteral("7z"),
            QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"),
                        QStringLiteral("-mem=ZipCrypto"),
                        QStringLiteral("-p") + servedSchool().summary.secrets.zipPassword, archive} +
                servedSchool().zipMembers.keys());
    return archive;
}

// The stored bytes that come before a member's data: the salt and verifier of AES-256, or the
// traditional encryption header.
quint32 encryptionHeader(Form form) {
    return form == Form::Enciphered ? 16 + 2 : 12;
}

} // namespace

TEST_P(DamagedZipTest, IsToldAsDamagedUnlessThePasswordIsWrong) {
    const DamagedZipCase& c = GetParam();
    const QString sound = packWhole(m_home.filePath(QStringLiteral("paquete")), c.form);
    tz::test::EditedArchive package = tz::test::EditedArchive::read(sound);
    ASSERT_LT(package.compressedSize(0), package.declaredSize(0)) << "deflated";
    const std::optional<QString> password = c.damage(package, sound, c.form);
    const QString archive = m_home.filePath(QStringLiteral("dañado"));
    package.write(archive);
    const char* setting = c.form == Form::Enciphered ? tz::data::settings::kPackageAesPassword
                                                     : tz::data::settings::kPackageZipPassword;
    if (password)
        setSetting(setting, *password);
    const QString table = package.name(c.last ? package.count() - 1 : 0);
    ASSERT_TRUE(tz::exchange::PackageInstaller::schoolTableMembers().contains(table, Qt::CaseInsensitive))
        << table.toStdString() << " is not read from the package";

    const DownloadResult result = downloadRefused(c.form, archive);

    const QString local = QDir::toNativeSeparators(temporaryFolder() + u'/' + packageName(c.form));
    const QString told =
        QStringLiteral("Descompresión Error en la actualización de datos : ") +
        (c.told == Told::WrongPassword
             ? QStringLiteral("La contraseña del archivo %1 no es correcta. Corrija el "
                              "ajuste «%2» del fichero de configuración ")
                   .arg(local, QLatin1String(setting))
             : QStringLiteral("El archivo %1 está dañado: no se puede extraer %2").arg(local, table));
    EXPECT_TRUE(result.message.startsWith(told)) << result.message.toStdString();
}

namespace {

using tz::test::EditedArchive;

const std::optional<QString> kRightPassword;

std::vector<DamagedZipCase> damagedZipCases() {
    // Told the same for both forms of the package: a second case of each, for the enciphered one, is
    // named with "Cifrado" at the end.
    const std::vector<DamagedZipCase> inBothForms = {
        {"ContrasenaEquivocada",
         [](EditedArchive&, const QString& path, Form) { return tz::test::wrongPassword(path, false); },
         Told::WrongPassword},
        // A wrong password that the first table's header lets through, as one in about 128 does under
        // the traditional method; the AES table is made so, as one in 65,536 would be.
        {"ContrasenaQuePasaLaCabeceraDelPrimero",
         [](EditedArchive& package, const QString& path, Form form) {
             return tz::test::wrongPasswordTheFirstTakes(package, path, form == Form::Enciphered);
         },
         Told::WrongPassword},
        // Cut inside its encryption header while its entry still gives its full size: the next header
        // would be read as the rest of it.
        {"PrimeroCortadoEnSuCabecera",
         [](EditedArchive& package, const QString&, Form form) {
             package.cutKeepingSizes(0, encryptionHeader(form) / 2);
             return kRightPassword;
         }},
        {"UltimoCortadoEnSuCabecera",
         [](EditedArchive& package, const QString&, Form form) {
             package.cutKeepingSizes(package.count() - 1, encryptionHeader(form) / 2);
             return kRightPassword;
         },
         Told::Damaged, true},
        // The traditional check byte is that byte: the last table's header refuses the password under
        // which every table before it verified.
        {"UltimoConOtroByteAltoDeCrc",
         [](EditedArchive& package, const QString&, Form) {
             const int last = package.count() - 1;
             package.setCrc(last, package.crc(last) ^ 0xFF000000u);
             return kRightPassword;
         },
         Told::Damaged, true},
        {"BasuraEnLugarDelUltimo",
         [](EditedArchive& package, const QString&, Form) {
             package.scramble(package.count() - 1, 0, 23);
             return kRightPassword;
         },
         Told::Damaged, true},
    };
    std::vector<DamagedZipCase> cases = {
        {"CrcEquivocado",
         [](EditedArchive& package, const QString&, Form) {
             package.setCrc(0, package.crc(0) ^ 0x0000FFFFu);
             return kRightPassword;
         }},
        {"DiceOcuparMas",
         [](EditedArchive& package, const QString&, Form) {
             package.declareSize(0, package.declaredSize(0) + 100);
             return kRightPassword;
         }},
        {"DiceOcuparMenos",
         [](EditedArchive& package, const QString&, Form) {
             package.declareSize(0, package.declaredSize(0) - 100);
             return kRightPassword;
         }},
        {"Cortado",
         [](EditedArchive& package, const QString&, Form) {
             package.cutTo(0, package.compressedSize(0) / 2);
             return kRightPassword;
         }},
        // After the encryption header, which keeps taking the password.
        {"DatosBasura",
         [](EditedArchive& package, const QString&, Form form) {
             package.scramble(0, encryptionHeader(form), 17);
             return kRightPassword;
         }},
        // The header refuses the password; the tables after it verify under it.
        {"BasuraEnLugarDelPrimero",
         [](EditedArchive& package, const QString&, Form) {
             package.scramble(0, 0, 23);
             return kRightPassword;
         }},
    };
    cases.insert(cases.end(), inBothForms.cbegin(), inBothForms.cend());
    for (DamagedZipCase c : inBothForms) {
        c.name += "Cifrado";
        c.form = Form::Enciphered;
        cases.push_back(c);
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Paquete, DamagedZipTest, ::testing::ValuesIn(damagedZipCases()),
                         [](const ::testing::TestParamInfo<DamagedZipCase>& info) {
                             return info.param.name;
                         });

// Every member of the enciphered package must be under WinZip AES-256, which authenticates it: a
// package with any other member is refused whole, whatever the password opens.
struct UnprotectedCase {
    const char* name;
    QString member; // the member the message names; empty: the archive's first
    // Builds the package in `folder` from the members written there; returns its path.
    std::function<QString(const QString& folder)> build;
};

void PrintTo(const UnprotectedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnprotectedPackageTest : public RefusedPackageTest,
                               public ::testing::WithParamInterface<UnprotectedCase> {};

TEST_P(UnprotectedPackageTest, IsRefusedAndTheDataFolderKeepsItsTables) {
    const UnprotectedCase& c = GetParam();
    const DownloadResult result =
        downloadRefused(Form::Enciphered, c.build(m_home.filePath(QStringLiteral("paquete"))));
    ASSERT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Paquete Error en la actualización de datos : ")))
        << result.message.toStdString();
    const QString member = c.member.isEmpty() ? servedSchool().encMembers.firstKey() : c.member;
    EXPECT_TRUE(result.message.contains(QStringLiteral("su elemento %1 está").arg(member)))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("todos deben estar cifrados con AES-256")))
        << result.message.toStdString();
}

namespace {

QString packWith(const QString& folder, tz::zip::Encryption encryption) {
    const QString archive = packMembers(folder, servedSchool().encMembers, Form::Enciphered);
    QFile::remove(archive);
    QList<tz::zip::Source> sources;
    for (const QString& name : servedSchool().encMembers.keys())
        sources.append({name, folder + u'/' + name});
    tz::zip::create(archive, sources, servedSchool().summary.secrets.aesPassword, encryption);
    return archive;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Paquete, UnprotectedPackageTest,
    ::testing::Values(
        UnprotectedCase{"SinCifrar",
                        {},
                        [](const QString& folder) { return packWith(folder, tz::zip::Encryption::None); }},
        UnprotectedCase{
            "CifradoTradicional",
            {},
            [](const QString& folder) { return packWith(folder, tz::zip::Encryption::Traditional); }},
        // One table swapped for a plain one inside a package that is otherwise sound.
        UnprotectedCase{"UnaTablaSinCifrar", QStringLiteral("Profedg.dbf"),
                        [](const QString& folder) {
                            const QString archive =
                                packMembers(folder, servedSchool().encMembers, Form::Enciphered);
                            runTool(folder, QStringLiteral("zip"),
                                    {QStringLiteral("-q"), archive, QStringLiteral("Profedg.dbf")});
                            return archive;
                        }},
        UnprotectedCase{"Aes128", QStringLiteral("Alumnos.dbf"),
                        [](const QString& folder) {
                            packMembers(folder, servedSchool().encMembers, Form::Enciphered);
                            const QString archive = folder + QStringLiteral("-128.enc");
                            runTool(folder, QStringLiteral("7z"),
                                    {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"),
                                     QStringLiteral("-mem=AES128"),
                                     QStringLiteral("-p") + servedSchool().summary.secrets.aesPassword,
                                     archive, QStringLiteral("Alumnos.dbf"), QStringLiteral("Profedg.dbf")});
                            return archive;
                        }}),
    [](const ::testing::TestParamInfo<UnprotectedCase>& info) { return std::string(info.param.name); });

// A failure while the files go into the data folder (here a file the system will not let go) takes
// back the files already placed: the folder never holds half a package.
TEST_F(ExchangeTest, AFailurePartWayPutsBackWhatWasReplaced) {
    copyPackage(*this, Form::Enciphered);
    putOldTables();
    // Placed late, after most of the tables.
    const QString stuck = dataFolder() + QStringLiteral("/vdrescudologo.dbt");
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuck}) != 0)
        GTEST_SKIP() << "this file system cannot make a file immutable";
    const auto release = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuck});
    });
    const auto before = filesUnder(dataFolder());

    ScriptedAvisos avisos;
    auto s = session();
    const DownloadResult result = SchoolPackageDownload(centre()).perform(s);

    ASSERT_EQ(result.outcome, DownloadOutcome::Failed) << show(result);
    EXPECT_TRUE(result.message.contains(QStringLiteral("vdrescudologo.dbt"))) << result.message.toStdString();
    EXPECT_TRUE(result.message.endsWith(QStringLiteral("La carpeta de datos sigue como estaba.")))
        << result.message.toStdString();
    EXPECT_EQ(filesUnder(dataFolder()), before);
    EXPECT_EQ(entriesOf(dataFolder()).size(), before.size()) << "nothing left aside";
}
