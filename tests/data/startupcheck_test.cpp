/*
 * Tests the start-up check of the program's settings. Each test writes a settings file in a
 * temporary folder in some state, runs settings::StartupCheck::run, and compares the keys of the
 * reported problems and the message text. The fixture points TIZANOVA_CONFIG at that file before
 * each test and clears it after, so the check and the settings readers see only the test's file.
 * completeSettings also writes a real access-codes file, because the check inspects the file that
 * Centros/CodigosAcceso names. The last two tests parse the administrators' guide and the shipped
 * example file and compare their keys with settings::keys().
 */
#include "data/accesscodes.h"
#include "data/appsettings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tz::data;

namespace {

// The phrase is exactly 32 characters and holds two commas.
// ACompleteFileWithCommasTypedWithoutQuotesPasses expects it to pass unquoted and fieldPassPhrase
// to return it whole, not cut at a comma.
const QString kPassPhrase = QStringLiteral("Clave de campos, con coma, de 32");

class StartupCheckTest : public ::testing::Test {
protected:
    // The settings functions and StartupCheck find their file through this variable. settingsFile
    // is a path only, so the file itself may still be absent when a test starts, as the first test
    // needs.
    void SetUp() override { qputenv("TIZANOVA_CONFIG", QFile::encodeName(settingsFile)); }
    void TearDown() override { qunsetenv("TIZANOVA_CONFIG"); }

    // An ASSERT inside a void helper returns from the helper only, so the calling test goes on
    // after a failed open.
    void writeFile(const QString& path, const QByteArray& contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A settings file as an administrator types it: the pass phrase has commas and no quotes.
    QByteArray completeSettings() {
        // One centre with a single entry, so the Centros/CodigosAcceso check finds a readable
        // codes file at codesFile.
        CodigosAcceso codes;
        codes.ponCentro(QStringLiteral("99000001"), {CodigosAcceso::cifra(QStringLiteral("1234"))});
        codes.guarda(codesFile);
        // All five settings without a default, with a 32-hex-digit salt. Cifrado/ConstanteDni is
        // absent, so run(true) still reports it, as the scramble test expects.
        return "[Servidor]\nHost = servidor.example\n"
               "[Paquete]\nClaveAes = clave del paquete\n"
               "[Cifrado]\nFraseClave = " +
               kPassPhrase.toUtf8() +
               "\nSal = 00112233445566778899aabbccddeeff\n"
               "[Centros]\nCodigosAcceso = " +
               codesFile.toUtf8() + "\n";
    }
    // Keys come back in the order the check reports them, and the tests compare that order as well
    // as the set.
    static QStringList keys(const settings::StartupCheck& check) {
        QStringList list;
        for (const settings::StartupCheck::Problem& problem : check.problems())
            list.append(problem.key);
        return list;
    }

    // dir must be declared before the two paths. Members are initialised in declaration order, so
    // dir exists when filePath builds them.
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("Tizanova.conf"));
    const QString codesFile = dir.filePath(QStringLiteral("codigos.ini"));
};

// The keys reported when nothing is set, in report order. Every other setting has a default and
// does not appear here.
const QStringList kWithoutDefault = {QStringLiteral("Servidor/Host"), QStringLiteral("Paquete/ClaveAes"),
                                     QStringLiteral("Cifrado/FraseClave"), QStringLiteral("Cifrado/Sal"),
                                     QStringLiteral("Centros/CodigosAcceso")};

} // namespace

TEST_F(StartupCheckTest, AnEmptyOrAbsentFileListsEveryMissingSettingAtOnce) {
    // The same expectations hold for an empty file and a missing one. Only the «no existe el
    // fichero» line depends on which case it is.
    for (const bool exists : {true, false}) {
        if (exists)
            writeFile(settingsFile, {});
        else
            QFile::remove(settingsFile);
        const settings::StartupCheck check = settings::StartupCheck::run();
        EXPECT_FALSE(check.ok());
        EXPECT_EQ(keys(check), kWithoutDefault);
        const QString message = check.message();
        EXPECT_TRUE(message.contains(settingsFile)) << message.toStdString();
        EXPECT_EQ(message.contains(QStringLiteral("no existe el fichero")), !exists) << message.toStdString();
        for (const QString& key : kWithoutDefault)
            EXPECT_TRUE(message.contains(QStringLiteral("• %1: falta.").arg(key))) << message.toStdString();
        // Needed only when a scrambled identity number is met.
        EXPECT_FALSE(message.contains(QStringLiteral("Cifrado/ConstanteDni")));
    }
}

// Once the school's data have brought identity numbers in the old scrambled form, the constant that
// reads them is listed with the other missing settings, saying why it is needed.
TEST_F(StartupCheckTest, TheScrambleConstantTheDataNeedIsListedWithTheOthers) {
    writeFile(settingsFile, "[Servidor]\nHost=servidor.example\n");
    // Passing true tells the check that scrambled identity numbers were met. ConstanteDni then
    // appears among the problems, placed between Sal and CodigosAcceso in settings order.
    const settings::StartupCheck check = settings::StartupCheck::run(true);
    EXPECT_EQ(keys(check),
              (QStringList{QStringLiteral("Paquete/ClaveAes"), QStringLiteral("Cifrado/FraseClave"),
                           QStringLiteral("Cifrado/Sal"), QStringLiteral("Cifrado/ConstanteDni"),
                           QStringLiteral("Centros/CodigosAcceso")}));
    EXPECT_TRUE(check.message().contains(QStringLiteral(
        "• Cifrado/ConstanteDni: falta; los datos del centro traen DNI en la forma antigua, que se "
        "leen con este número.")))
        << check.message().toStdString();

    // A complete file still lacks the constant, so it is the one problem left.
    writeFile(settingsFile, completeSettings());
    EXPECT_EQ(keys(settings::StartupCheck::run(true)), QStringList{QStringLiteral("Cifrado/ConstanteDni")});
    QByteArray withConstant = completeSettings();
    // [Cifrado] comes just before [Centros] in completeSettings, so inserting before [Centros]
    // appends the line to [Cifrado].
    withConstant.replace("[Centros]", "ConstanteDni = 77\n[Centros]"); // in [Cifrado]
    writeFile(settingsFile, withConstant);
    EXPECT_TRUE(settings::StartupCheck::run(true).ok())
        << settings::StartupCheck::run(true).message().toStdString();
}

TEST_F(StartupCheckTest, ACompleteFileWithCommasTypedWithoutQuotesPasses) {
    writeFile(settingsFile, completeSettings());
    const settings::StartupCheck check = settings::StartupCheck::run();
    EXPECT_TRUE(check.ok()) << check.message().toStdString();
    EXPECT_EQ(settings::fieldPassPhrase(), kPassPhrase);
    EXPECT_EQ(settings::packageAesPassword(), QStringLiteral("clave del paquete"));
}

TEST_F(StartupCheckTest, EveryUnusableValueIsListedWithItsReason) {
    const QString binaryCodes = dir.filePath(QStringLiteral("logo.png"));
    // The explicit length 16 keeps the embedded NUL bytes, which would otherwise end the literal,
    // so the file reads as binary.
    writeFile(binaryCodes, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    writeFile(settingsFile, "[Servidor]\nHost=servidor.example ; el nuevo\nPuerto=veintidós\n"
                            "[Paquete]\nClaveAes=clave\n"
                            "[Cifrado]\nFraseClave=corta, con coma\nSal=0011\nConstanteDni=300\n"
                            "[Centros]\nCodigosAcceso=" +
                                binaryCodes.toUtf8() +
                                "\nCodigoServicio=246813\n"
                                "[Evaluacion]\nTeclasDesbloqueo=Control y D\n");
    const settings::StartupCheck check = settings::StartupCheck::run();
    ASSERT_FALSE(check.ok());
    // Paquete/ClaveAes is absent because its value passes, and the order follows the settings'
    // order.
    const QStringList expected = {
        QStringLiteral("Servidor/Host"),          QStringLiteral("Servidor/Puerto"),
        QStringLiteral("Cifrado/FraseClave"),     QStringLiteral("Cifrado/Sal"),
        QStringLiteral("Cifrado/ConstanteDni"),   QStringLiteral("Centros/CodigosAcceso"),
        QStringLiteral("Centros/CodigoServicio"), QStringLiteral("Evaluacion/TeclasDesbloqueo")};
    EXPECT_EQ(keys(check), expected) << check.message().toStdString();
    const QString message = check.message();
    // One reason per listed key, in the same order as expected.
    for (const char* reason :
         {"línea 2: tiene un «;»", "entre 1 y 65535", "debe tener 32 caracteres (tiene 15)",
          "32 cifras hexadecimales", "entre 1 y 255", "no es un fichero de texto",
          "tizanova-codigos --servicio", "combinación de teclas como Ctrl+Alt+D"})
        EXPECT_TRUE(message.contains(QString::fromUtf8(reason))) << reason << "\n" << message.toStdString();
    // No value of the file is repeated: it holds passwords. (The files' names are, and a random folder
    // name may hold any word.)
    const QString said = QString(message).remove(settingsFile).remove(binaryCodes);
    for (const char* value : {"el nuevo", "corta", "246813"})
        EXPECT_FALSE(said.contains(QLatin1String(value))) << value;
}

TEST_F(StartupCheckTest, AnUnreadableFileSaysItCannotBeRead) {
    // A directory at the settings path makes the file exist but fail to open as a file.
    ASSERT_TRUE(QDir().mkpath(settingsFile)); // a folder where the file should be
    const settings::StartupCheck check = settings::StartupCheck::run();
    EXPECT_FALSE(check.ok());
    // An unreadable file yields no per-key problems, only the one message.
    EXPECT_TRUE(check.problems().isEmpty());
    EXPECT_TRUE(check.message().startsWith(QStringLiteral("No se puede leer el fichero de configuración ")))
        << check.message().toStdString();
    // «alta» catches both «falta» and «Falta», so no missing-setting lines follow the read error.
    EXPECT_FALSE(QString(check.message()).remove(settingsFile).contains(QStringLiteral("alta")))
        << check.message().toStdString();
}

// The administrators' guide shows every setting, and its example passes the check as it stands
// (with a real access-codes file in place of the one it names).
TEST_F(StartupCheckTest, TheGuidesExampleHasEverySettingAndPasses) {
    // TZ_SOURCE_DIR is a compile definition naming the source tree, so the test reads the guide in
    // the repository.
    QFile guide(QStringLiteral(TZ_SOURCE_DIR "/docs/admin.md"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(guide.readAll());
    // The block is found by its opening fence. Adding 7 skips the seven characters «```ini\n», so
    // the example starts at its [ESCUELA] line.
    const qsizetype start = text.indexOf(QStringLiteral("```ini\n[ESCUELA]"));
    ASSERT_GE(start, 0);
    const qsizetype end = text.indexOf(QStringLiteral("```"), start + 6);
    QString example = text.mid(start + 7, end - start - 7);

    QString section;
    QStringList shown;
    // A «[Name]» line sets the section. A line with «=» after its first character adds
    // «Section/Key», with «; » removed, so commented-out keys count too.
    for (const QString& line : example.split(u'\n')) {
        if (line.startsWith(u'['))
            section = line.mid(1, line.indexOf(u']') - 1);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            shown.append(section + u'/' + QString(line.left(equals)).remove(QStringLiteral("; ")));
    }
    // The guide must show every key, in the same order as settings::keys().
    EXPECT_EQ(shown, settings::keys());

    // The return value is unused; the call only writes codesFile, which the example's codes path
    // is replaced with.
    completeSettings(); // writes the access-codes file
    writeFile(settingsFile,
              example.replace(QStringLiteral("/etc/tizanova/codigos-acceso.ini"), codesFile).toUtf8());
    const settings::StartupCheck check = settings::StartupCheck::run();
    EXPECT_TRUE(check.ok()) << check.message().toStdString();
    // The guide's example phrase is the one the passing check reads back.
    EXPECT_EQ(settings::fieldPassPhrase(), QStringLiteral("Frase de ejemplo, de 32 letras.."));
}

// The example the package installs as /etc/tizanova/Tizanova.conf: every setting in it, each one
// commented out, so that the file as installed sets nothing; filled in, it passes the check.
TEST_F(StartupCheckTest, ThePackagesExampleHasEverySettingCommentedOutAndFilledInPasses) {
    QFile shipped(QStringLiteral(TZ_SOURCE_DIR "/resources/etc/Tizanova.conf"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(shipped.readAll());

    QString section;
    QStringList shown;
    QStringList filled;
    // Section headers go into the filled-in file unchanged. Every other line must be empty or
    // start with «;», so the file as installed sets nothing.
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'[')) {
            section = line.mid(1, line.indexOf(u']') - 1);
            filled << line;
            continue;
        }
        EXPECT_TRUE(line.isEmpty() || line.startsWith(u';')) << "not commented out: " << line.toStdString();
        // Static so the pattern compiles once. It matches only «; Key=value» lines, with no space
        // around «=».
        static const QRegularExpression settingLine(QStringLiteral("^; ([A-Za-z]+)=(.*)$"));
        const QRegularExpressionMatch match = settingLine.match(line);
        if (!match.hasMatch())
            continue;
        shown << section + u'/' + match.captured(1);
        const QString value = match.captured(2);
        // Dropping the leading «; » uncomments the line.
        const QString setting = line.mid(2);
        // Lines with an empty value or the «…» placeholder stay out of the filled-in file, so
        // those keys fall back to their defaults there.
        if (!value.isEmpty() && value != u"…")
            filled << setting;
    }
    EXPECT_EQ(shown, settings::keys());

    // As installed: nothing set, so the check lists what has no default.
    writeFile(settingsFile, text.toUtf8());
    // The commented-out file behaves like an empty one, reporting the five keys without a default.
    EXPECT_EQ(keys(settings::StartupCheck::run()), kWithoutDefault);

    completeSettings(); // writes the access-codes file
    writeFile(
        settingsFile,
        filled.join(u'\n').replace(QStringLiteral("/etc/tizanova/codigos-acceso.ini"), codesFile).toUtf8());
    const settings::StartupCheck check = settings::StartupCheck::run();
    EXPECT_TRUE(check.ok()) << check.message().toStdString();
}
