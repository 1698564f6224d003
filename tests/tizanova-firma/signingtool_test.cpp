// tizanova-firma as the release side and an administrator use it: a key pair, a signed package that
// the program accepts, a changed one it refuses, and the installation of a verified package.
#include "exchange/localfiles.h"
#include "exchange/rawzip.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// Only TIZANOVA_CONFIG is changed. Until the test writes that file it does not exist, so the tool
// has no configured public key.
ToolRun runTool(const QStringList& arguments, const QString& config) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIZANOVA_CONFIG"), config);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TZ_SIGNING_TOOL), arguments);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

TEST(SigningTool, SignsWhatTheProgramAcceptsAndInstallsOnlyAVerifiedPackage) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("tizanova.conf"));
    const QString key = dir.filePath(QStringLiteral("privada.key"));
    const QString package = dir.filePath(QStringLiteral("actualizacion.zip"));
    const QString installation = dir.filePath(QStringLiteral("instalacion"));
    // The installed program's contents are checked after each install attempt to show whether
    // anything was replaced.
    tz::test::writeFile(installation + QStringLiteral("/bin/tizanova"), "programa 8.9.1");
    // The package holds a version file and a new bin/tizanova. Neither is signed yet.
    tz::test::writeRawArchive(package,
                              {{"noisrev.txt", "8.9.2\n", {}}, {"bin/tizanova", "programa 8.9.2", {}}});

    ToolRun run = runTool({QStringLiteral("clave"), key}, config);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // clave writes the private key to the file and prints the public key in base64. It decodes to
    // 32 bytes.
    const QString publicKey = run.out.trimmed();
    EXPECT_EQ(QByteArray::fromBase64(publicKey.toLatin1()).size(), 32);
    // Neither group nor others may read the private key file.
    EXPECT_EQ(QFileInfo(key).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // A key is never overwritten.
    EXPECT_EQ(runTool({QStringLiteral("clave"), key}, config).status, 1);

    // The package is signed in place; the same path is checked and installed below.
    run = runTool({QStringLiteral("firmar"), key, package}, config);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // This passes only because the public key is given explicitly on the command line.
    EXPECT_EQ(runTool({QStringLiteral("comprobar"), package, publicKey}, config).status, 0);
    // The shipped key is another one: the package is refused under it.
    EXPECT_EQ(runTool({QStringLiteral("comprobar"), package}, config).status, 1);
    // With no key in the settings, installation is refused and bin/tizanova keeps its old
    // contents.
    EXPECT_EQ(runTool({QStringLiteral("instalar"), package, installation}, config).status, 1);
    EXPECT_EQ(tz::test::readFile(installation + QStringLiteral("/bin/tizanova")), "programa 8.9.1");

    // From here on, the settings hold the public key made above, so the signature alone decides.
    tz::test::writeFile(config, "[Actualizacion]\nClavePublica=" + publicKey.toLatin1() + '\n');
    const QByteArray signedBytes = tz::test::readFile(package);
    QByteArray changed = signedBytes;
    // Flipping one bit 30 bytes before the end changes the signed package. The refusal's message
    // mentions "firma" and nothing is installed.
    changed[changed.size() - 30] = char(changed[changed.size() - 30] ^ 1);
    tz::test::writeFile(package, changed);
    run = runTool({QStringLiteral("instalar"), package, installation}, config);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("firma"))) << run.err.toStdString();
    EXPECT_EQ(tz::test::readFile(installation + QStringLiteral("/bin/tizanova")), "programa 8.9.1");

    // With the original signed bytes restored, installation succeeds, reports 8.9.2 and replaces
    // bin/tizanova.
    tz::test::writeFile(package, signedBytes);
    run = runTool({QStringLiteral("instalar"), package, installation}, config);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("8.9.2"))) << run.out.toStdString();
    EXPECT_EQ(tz::test::readFile(installation + QStringLiteral("/bin/tizanova")), "programa 8.9.2");

    // An unknown command is a usage error, status 2.
    EXPECT_EQ(runTool({QStringLiteral("otra")}, config).status, 2);
}
