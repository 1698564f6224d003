/*
 * Exercises Program's start and its messages to the teacher. Each test points TIZANOVA_CONFIG at a
 * settings file in a temporary home, writes that file, and checks what the recorded avisos and
 * standard error hold. CapturedStandardError sends file descriptor 2 into a temporary file while
 * it lives, so the text the start writes can be compared with the message shown. The last test
 * makes the background write of a large encrypted report file fail, and expects the error to reach
 * the avisos after one pass of the event loop.
 */
#include "data/accesscodes.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/ui/avisos.h"
#include "shell/program.h"
#include "support/unwritablefolder.h"
#include "support/writemoments.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

// What is written to standard error while it lives.
class CapturedStandardError {
public:
    // Flushing first sends text already buffered to the real stderr. A duplicate of descriptor 2
    // is kept to be put back later, and 2 is then pointed at a temporary file.
    CapturedStandardError() {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::tmpfile();
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~CapturedStandardError() { restore(); }
    // Restores stderr before reading, so everything written so far is in the file; writes after
    // this call reach the real stderr again.
    QString text() {
        restore();
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }

private:
    // Setting m_saved to -1 marks the descriptor as already put back, so the destructor after
    // text() does nothing.
    void restore() {
        if (m_saved < 0)
            return;
        // Flushing before dup2 pushes stdio's buffer into the captured file, not into the restored
        // descriptor.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

class ProgramTest : public ::testing::Test {
protected:
    // XDG_DATA_HOME under the temporary home keeps what the program writes to its user data folder
    // inside the test's own folder.
    void SetUp() override {
        qputenv("TIZANOVA_CONFIG", QFile::encodeName(settingsFile));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("usuario"))));
    }
    void TearDown() override { qunsetenv("TIZANOVA_CONFIG"); }
    void writeSettings(const QByteArray& contents) {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Every setting the program needs, with the data folder given.
    QByteArray completeSettings(const QString& dataFolder) {
        // Writes an access-codes file with one centre, whose single code is cifra of "1", and
        // Centros/CodigosAcceso points at it.
        const QString codes = home.filePath(QStringLiteral("codigos.ini"));
        tz::data::CodigosAcceso file;
        file.ponCentro(QStringLiteral("99000001"), {tz::data::CodigosAcceso::cifra(QStringLiteral("1"))});
        file.guarda(codes);
        return "[ESCUELA]\nPATH=" + dataFolder.toUtf8() +
               "\n[Servidor]\nHost=servidor.example\n[Paquete]\nClaveAes=clave\n"
               "[Cifrado]\nFraseClave=Clave de campos, con coma, de "
               "32\nSal=00112233445566778899aabbccddeeff\n"
               "[Centros]\nCodigosAcceso=" +
               codes.toUtf8() + "\n";
    }
    // home is declared before settingsFile, so it is already built when settingsFile's initializer
    // asks it for a path.
    QTemporaryDir home;
    const QString settingsFile = home.filePath(QStringLiteral("t.conf"));
    ScriptedAvisos avisos;
};

} // namespace

TEST_F(ProgramTest, MissingSettingsStopTheStartBeforeTheLoginWithOneList) {
    // Empty settings. The capture is made before Program so that what start writes to stderr is
    // caught. One error notice must name the settings file and every missing key, and stderr must
    // hold the same text.
    writeSettings({});
    CapturedStandardError standardError;
    Program program;
    EXPECT_FALSE(program.start());
    const QString written = standardError.text();
    EXPECT_EQ(program.window(), nullptr);
    ASSERT_EQ(avisos.shown.size(), 1);
    const QString shown = avisos.shown.first().text;
    EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error);
    EXPECT_TRUE(shown.contains(settingsFile)) << shown.toStdString();
    for (const char* key :
         {"Servidor/Host", "Paquete/ClaveAes", "Cifrado/FraseClave", "Cifrado/Sal", "Centros/CodigosAcceso"})
        EXPECT_TRUE(shown.contains(QLatin1String(key))) << key;
    EXPECT_EQ(written.trimmed(), shown);
}

TEST_F(ProgramTest, AnUnusableDataFolderStopsTheStartWithItsReason) {
    // A regular file at the data folder's path makes the folder unusable while every other setting
    // is present, so the reason given must name that path.
    const QString notAFolder = home.filePath(QStringLiteral("Data"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the data folder should be
    file.close();
    writeSettings(completeSettings(notAFolder));

    Program program;
    EXPECT_FALSE(program.start());
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(avisos.shown.first().text.contains(notAFolder)) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(program.window(), nullptr);
}

// A large report file is written in the background: when that write fails, the teacher is told at
// once in a message box, whatever window is in front, without any further click.
TEST_F(ProgramTest, AReportFileThatCannotBeWrittenInTheBackgroundIsToldAtOnce) {
    Program program;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("INFOR6TODOS.ABS"));
    const QString connection = QStringLiteral("informe");
    // The guard is declared before db, so it runs after db is destroyed and closes the connection
    // once no handle uses it.
    const auto closeIt = qScopeGuard([&] { tz::db::close(connection); });
    const QSqlDatabase db = tz::db::EncryptedDatabase::open(file, QStringLiteral("clave"), connection);
    // 3 << 20 is 3 MiB of random bytes, written and flushed so that the file is on disk before its
    // folder is made unwritable.
    QByteArray filler(3 << 20, Qt::Uninitialized);
    for (char& byte : filler)
        byte = char(QRandomGenerator::global()->generate());
    tz::db::run(db, QStringLiteral("CREATE TABLE relleno (datos BLOB)"));
    tz::db::run(db, QStringLiteral("INSERT INTO relleno VALUES (?)"), {filler});
    tz::db::EncryptedDatabase::flush(file);

    const tz::test::UnwritableFolder stuck(folder.path());
    if (!stuck.done())
        GTEST_SKIP() << stuck.whyNot().toStdString();
    // The watcher is set up before the insert so that it sees the write the insert starts;
    // written() then waits for that write to end.
    tz::test::WriteMoments moments(file);
    const auto written = moments.untilTheNextWriteEnds();
    tz::db::run(db, QStringLiteral("INSERT INTO relleno VALUES ('otra')"));
    written();
    // The failure notice comes through the event loop; one processEvents must be enough, with no
    // further click.
    QApplication::processEvents();
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error);
    EXPECT_TRUE(avisos.shown.first().text.startsWith(
        QStringLiteral("Los cambios no se han podido guardar en el disco")))
        << avisos.shown.first().text.toStdString();
    EXPECT_TRUE(avisos.shown.first().text.contains(QStringLiteral("INFOR6TODOS.ABS")));
}
