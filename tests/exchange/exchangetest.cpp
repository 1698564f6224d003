/*
 * Shared fixture for the exchange tests. A demo school is generated once per process and its
 * packages are extracted. Each test then gets its own server root, settings file and data home,
 * the last two through environment variables. Helpers place files in the server's tree and hand
 * them to the server's account. SetUp must run before every helper, since they rely on m_root and
 * the settings it writes; TearDown puts the saved environment variables back.
 */
#include "exchangetest.h"

#include "data/appsettings.h"
#include "exchange/serverconnection.h"
#include "platform/zip/zip.h"
#include "support/sftpserver.h"

#include <netinet/in.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <sys/socket.h>
#include <unistd.h>

namespace tz::test {

namespace {

// Extracts every member into the folder and returns them keyed by path relative to it, so the
// folder should start empty.
QMap<QString, QByteArray> extracted(const QString& archive, const QString& password, const QString& folder) {
    tz::zip::extractAll(archive, password, folder);
    return filesUnder(folder);
}

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    // A short write counts as a failure as well. Throwing, rather than a gtest assertion, also
    // works inside the value-returning initialiser in servedSchool.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

const ServedSchool& servedSchool() {
    // Both statics are built on first call; dir is built first, so it outlives school, and the
    // lambda runs only once per process.
    static QTemporaryDir dir;
    static const ServedSchool school = [] {
        ServedSchool s;
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("escuela"));
        options.students = 40;
        s.summary = tz::demo::generate(options);
        s.encMembers = extracted(s.summary.aesPackage, s.summary.secrets.aesPassword,
                                 dir.filePath(QStringLiteral("enc")));
        const QString plain = dir.filePath(QStringLiteral("zip"));
        s.zipMembers = extracted(s.summary.zipPackage, s.summary.secrets.zipPassword, plain);

        // The readme is written beside the extracted members. The zip is then rebuilt from every
        // member plus the readme, with the same password and Traditional encryption.
        writeFile(plain + QStringLiteral("/leeme.txt"), "Este fichero no es una tabla.\n");
        QList<tz::zip::Source> sources;
        for (const QString& name : s.zipMembers.keys())
            sources.append({name, plain + u'/' + name});
        sources.append({QStringLiteral("leeme.txt"), plain + QStringLiteral("/leeme.txt")});
        s.zipWithReadme = dir.filePath(QStringLiteral("con-leeme.zip"));
        tz::zip::create(s.zipWithReadme, sources, s.summary.secrets.zipPassword,
                        tz::zip::Encryption::Traditional);
        return s;
    }();
    return school;
}

QMap<QString, QByteArray> filesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Hidden and system files count, and subfolders are walked, so the keys are paths such as
    // "ENV/x.csv".
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened still appears, with a marker value, so tests comparing keys
        // still notice it.
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

void ExchangeTest::SetUp() {
    ASSERT_TRUE(m_home.isValid());
    servedSchool(); // generated before the first test's clock starts mattering

    QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Parameterised test names contain '/', which would otherwise turn into a nested folder on the
    // server.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    m_root = QStringLiteral("./caso_") + name;
    const QString rootOnServer = sftpServer().treePath(m_root);
    // Clears whatever an earlier run of the same test left under its root, before recreating the
    // empty centre folder.
    QDir(rootOnServer).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(serverCentreFolder()));
    // Hands the new tree to the server's account so the SFTP user can write in it.
    sftpServer().giveToAccount(rootOnServer);

    // Saved so TearDown can restore them; the settings and data home of every test live inside
    // m_home.
    m_oldConfig = qgetenv("TIZANOVA_CONFIG");
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("TIZANOVA_CONFIG", QFile::encodeName(m_home.filePath(QStringLiteral("tizanova.conf"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("datos-usuario"))));

    ASSERT_TRUE(QDir().mkpath(QFileInfo(knownHostsFile()).absolutePath()));
    // Trusts the server's real key, so connections pass the host check without asking.
    writeFile(knownHostsFile(), sftpServer().knownHostsLine.toUtf8() + '\n');
    namespace keys = tz::data::settings;
    const auto& secrets = servedSchool().summary.secrets;
    // Each call writes into the file that TIZANOVA_CONFIG now points at.
    setSetting(keys::kDataFolder, dataFolder());
    setSetting(keys::kServerHost, sftpServer().host);
    setSetting(keys::kServerPort, sftpServer().port);
    setSetting(keys::kServerUser, sftpServer().user);
    setSetting(keys::kServerPassword, sftpServer().password);
    setSetting(keys::kServerKnownHosts, knownHostsFile());
    setSetting(keys::kServerRoot, m_root);
    setSetting(keys::kPackageZipPassword, secrets.zipPassword);
    setSetting(keys::kPackageAesPassword, secrets.aesPassword);
}

void ExchangeTest::TearDown() {
    qputenv("TIZANOVA_CONFIG", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldDataHome);
}

QString ExchangeTest::serverCentreFolder() const {
    return sftpServer().treePath(m_root + u'/' + centre());
}

void ExchangeTest::putOnServer(const QString& name, const QByteArray& contents) {
    const QString path = serverCentreFolder() + u'/' + name;
    writeFile(path, contents);
    sftpServer().giveToAccount(path);
}

void ExchangeTest::copyToServer(const QString& name, const QString& from) {
    const QString path = serverCentreFolder() + u'/' + name;
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(from, path)) << from.toStdString();
    sftpServer().giveToAccount(path);
}

void ExchangeTest::putFolderOnServer(const QString& name) {
    const QString path = serverCentreFolder() + u'/' + name;
    ASSERT_TRUE(QDir().mkpath(path));
    sftpServer().giveToAccount(path);
}

void ExchangeTest::putLinkOnServer(const QString& name, const QString& target) {
    const QString path = serverCentreFolder() + u'/' + name;
    ASSERT_TRUE(QFile::link(target, path));
    sftpServer().giveToAccount(path);
}

void ExchangeTest::setSetting(const char* key, const QVariant& value) {
    // Reopens the settings file on every call; QSettings writes the value out when it is destroyed
    // at the end of the call.
    QSettings settings(m_home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
}

QString ExchangeTest::dataFolder() const {
    return m_home.filePath(QStringLiteral("Data"));
}

QString ExchangeTest::temporaryFolder() const {
    // Lies under the XDG_DATA_HOME set in SetUp.
    return m_home.filePath(QStringLiteral("datos-usuario/Tizanova/Temptizanova"));
}

QString ExchangeTest::knownHostsFile() const {
    return m_home.filePath(QStringLiteral("claves/known_hosts"));
}

void ExchangeTest::putOldTables() {
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    writeFile(dataFolder() + QStringLiteral("/Alumnos.dbf"), "tabla de alumnos anterior");
    writeFile(dataFolder() + QStringLiteral("/eval.dbf"), "notas anteriores");
    writeFile(dataFolder() + QStringLiteral("/evalorigen.dbf"), "notas de origen anteriores");
    writeFile(dataFolder() + QStringLiteral("/vdrescudologo.dbt"), "memos anteriores");
}

void ExchangeTest::trustAnotherHostKey() {
    const QString keyFile = m_home.filePath(QStringLiteral("otra_clave"));
    QFile::remove(keyFile);
    QFile::remove(keyFile + QStringLiteral(".pub"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                                {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                 QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyFile}),
              0);
    QFile publicKey(keyFile + QStringLiteral(".pub"));
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    // Keeps the key type and the key, dropping the trailing comment of the public key line.
    const QByteArray otherKey = publicKey.readAll().split(' ').mid(0, 2).join(' ');
    // Overwrites the whole known-hosts file, so the server's real key no longer matches its entry.
    writeFile(knownHostsFile(),
              QStringLiteral("[127.0.0.1]:%1 ").arg(sftpServer().port).toLatin1() + otherKey + '\n');
}

tz::sftp::Session ExchangeTest::session() const {
    auto parameters = tz::exchange::ServerConnection::parametersFromSettings();
    // A 10 s timeout keeps a test that cuts the connection from hanging; the host-key question
    // gets no parent window.
    parameters.timeoutSeconds = 10;
    return tz::sftp::Session(parameters, [](const tz::sftp::HostKey& key) {
        return tz::exchange::ServerConnection::confirmHostKey(nullptr, key);
    });
}

} // namespace tz::test
