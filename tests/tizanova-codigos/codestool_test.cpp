// tizanova-codigos as an administrator or a script uses it: the codes go in through standard input
// (or a terminal, where they are not echoed) and come out hashed in the file the program reads.
#include "data/accesscodes.h"
#include "data/appsettings.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>

using tz::data::CodigosAcceso;

namespace {

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& arguments, const QByteArray& input) {
    QProcess tool;
    tool.start(QStringLiteral(TZ_CODES_TOOL), arguments);
    EXPECT_TRUE(tool.waitForStarted());
    tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList kCodes = {QStringLiteral("482915"), QStringLiteral("Clave, con coma"),
                            QStringLiteral("ñú 3"), QStringLiteral("604172")};

QByteArray lines(const QStringList& list) {
    return (list.join(u'\n') + u'\n').toUtf8();
}

// The codes file without its salts and hashes, whose random hex digits hold a code of digits now and
// then.
QByteArray withoutHashes(const QByteArray& file) {
    return QString::fromLatin1(file)
        .remove(QRegularExpression(QStringLiteral("[0-9a-f]{32}:[0-9a-f]{64}")))
        .toLatin1();
}

} // namespace

TEST(CodesTool, WritesTheCodesTypedOnStandardInputAsTheProgramReadsThem) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("codigos.ini"));

    ToolRun run = runTool({QStringLiteral("--centro"), QStringLiteral("99000001"), file}, lines(kCodes));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Guardados los códigos del centro 99000001 en ")))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString(); // no prompts on a pipe

    // The centre asked on the first line; the first centre stays.
    run = runTool({file}, lines(QStringList{QStringLiteral("37000002")} + kCodes));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    const CodigosAcceso codes(file);
    EXPECT_EQ(codes.centros(), (QStringList{QStringLiteral("37000002"), QStringLiteral("99000001")}));
    for (const QString& centre : codes.centros())
        for (int n = 0; n < 4; ++n) {
            EXPECT_TRUE(codes.comprueba(centre, kCodes[n], n)) << n;
            EXPECT_FALSE(codes.comprueba(centre, kCodes[(n + 1) % 4], n)) << n;
        }
    for (const QString& code : kCodes)
        EXPECT_FALSE(withoutHashes(contents(file)).contains(code.toUtf8())) << code.toStdString();

    run =
        runTool({QStringLiteral("--centro"), QStringLiteral("99000001"), file},
                lines({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Sustituidos"))) << run.out.toStdString();
    EXPECT_TRUE(CodigosAcceso(file).comprueba(QStringLiteral("99000001"), QStringLiteral("c"), 2));
    EXPECT_TRUE(CodigosAcceso(file).comprueba(QStringLiteral("37000002"), kCodes[2], 2));
}

// What the tool refuses leaves the file as it was and says why in Spanish.
TEST(CodesTool, RefusesWithoutTouchingTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("codigos.ini"));
    ASSERT_EQ(runTool({QStringLiteral("--centro"), QStringLiteral("99000001"), file}, lines(kCodes)).status,
              0);
    const QByteArray before = contents(file);
    const QString broken = dir.filePath(QStringLiteral("roto.ini"));
    QFile brokenFile(broken);
    ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write("[99000001]\ncodigo1=482915\n");
    brokenFile.close();

    const struct {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int status;
        const char* says;
    } cases[] = {
        {"input ends early",
         {QStringLiteral("--centro"), QStringLiteral("99000001"), file},
         "a\nb\n",
         1,
         "La entrada terminó antes de tener todos los códigos"},
        {"empty code",
         {QStringLiteral("--centro"), QStringLiteral("99000001"), file},
         "a\n\nc\nd\n",
         1,
         "no puede estar vacío"},
        {"bad centre", {file}, "99-01\na\nb\nc\nd\n", 1, "no es un código de centro"},
        {"no file named", {}, "", 2, "Uso: tizanova-codigos"},
        {"unknown option", {QStringLiteral("--borrar"), file}, "", 2, "Opciones no válidas"},
        {"existing file out of the format",
         {QStringLiteral("--centro"), QStringLiteral("99000001"), broken},
         lines(kCodes),
         1,
         "no tiene el formato esperado: línea 2"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.arguments, c.input);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(contents(broken), QByteArray("[99000001]\ncodigo1=482915\n"));
}

TEST(CodesTool, WritesTheServiceCodeLineForTheSettings) {
    const ToolRun run = runTool({QStringLiteral("--servicio")}, "246813\n");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    ASSERT_TRUE(run.out.startsWith(QStringLiteral("CodigoServicio="))) << run.out.toStdString();

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("t.conf"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Centros]\n" + run.out.toUtf8());
    file.close();
    qputenv("TIZANOVA_CONFIG", QFile::encodeName(settings));
    EXPECT_TRUE(CodigosAcceso::esAccesoServicio(QStringLiteral("talex"), QStringLiteral("246813")));
    EXPECT_FALSE(CodigosAcceso::esAccesoServicio(QStringLiteral("talex"), QStringLiteral("246814")));
    qunsetenv("TIZANOVA_CONFIG");
}

// On a terminal the centre code shows as typed, the access codes never do, and each code is asked
// twice until both agree.
TEST(CodesTool, OnATerminalTheCodesAreNotEchoed) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("codigos.ini"));
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QByteArray path = QFile::encodeName(file);
        execl(TZ_CODES_TOOL, TZ_CODES_TOOL, path.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    QByteArray screen;
    qsizetype seen = 0; // what the waits have already matched: a prompt shown before is not the next one
    // Reads what the terminal shows until `text` appears after what was seen (or the tool ends).
    const auto waitFor = [&](const QByteArray& text) {
        char buffer[512];
        qsizetype at = -1;
        while ((at = screen.indexOf(text, seen)) < 0) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            screen.append(buffer, n);
        }
        seen = at + text.size();
        return true;
    };
    const auto type = [&](const QByteArray& line) {
        ASSERT_EQ(::write(terminal, line.constData(), line.size()), line.size());
    };

    ASSERT_TRUE(waitFor("Código del centro: "));
    type("99000001\n");
    const QStringList typed = {QStringLiteral("oculto0"), QStringLiteral("oculto1"),
                               QStringLiteral("oculto2"), QStringLiteral("oculto3")};
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(waitFor(QStringLiteral("(codigo%1): ").arg(n + 1).toUtf8())) << screen.toStdString();
        type(typed[n].toUtf8() + '\n');
        ASSERT_TRUE(waitFor("Repita el código: "));
        if (n == 1) { // a slip: asked again
            type("otro\n");
            ASSERT_TRUE(waitFor("no coinciden"));
            ASSERT_TRUE(waitFor("(codigo2): "));
            type(typed[n].toUtf8() + '\n');
            ASSERT_TRUE(waitFor("Repita el código: "));
        }
        type(typed[n].toUtf8() + '\n');
    }
    waitFor("the end of the output"); // never shown: reads until the tool has ended
    int status = 0;
    waitpid(child, &status, 0);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.toStdString();
    EXPECT_TRUE(screen.contains("99000001")); // echoed as typed
    // The file's name is shown too, and a random folder name may hold any word.
    const QByteArray shown = QByteArray(screen).replace(QFile::encodeName(file), "el fichero");
    for (const QString& code : typed)
        EXPECT_FALSE(shown.contains(code.toUtf8())) << screen.toStdString();
    EXPECT_FALSE(shown.contains("otro")) << screen.toStdString();
    const CodigosAcceso codes(file);
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(codes.comprueba(QStringLiteral("99000001"), typed[n], n)) << n;
}
