// "tizanova --help" and "--version" answer on standard output without a display: they end before
// the application object, which would need one.
#include "exchange/programversion.h"
#include "shell/tinicial.h"

#include <gtest/gtest.h>
#include <QProcess>

namespace {

struct Answer {
    int status = -1;
    QString out, err;
};

Answer runWithoutDisplay(const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TZ_BINARY_DIR "/src/tizanova"), arguments);
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit)
        return {};
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

} // namespace

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    for (const char* option : {"--help", "-h"}) {
        const Answer help = runWithoutDisplay({QString::fromLatin1(option)});
        EXPECT_EQ(help.status, 0) << option << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Uso: tizanova [--help | --version]\n")))
            << help.out.toStdString();
        for (const char* mentioned : {"--version", "TIZANOVA_CONFIG", "admin.md", "guia-docente.md"})
            EXPECT_TRUE(help.out.contains(QString::fromLatin1(mentioned))) << mentioned;
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    }
    const Answer version = runWithoutDisplay({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
    // The version the main window shows, which updates compare, and beside it the file version that
    // the package name carries.
    EXPECT_EQ(version.out, QStringLiteral("tizanova 8.9.1 (8.0.9.1)\n"));
    EXPECT_EQ(TInicial::versionText(), QStringLiteral("Versión: 8.9.1"));
    EXPECT_EQ(tz::exchange::ProgramVersion::running(), *tz::exchange::ProgramVersion::parse(u"8.9.1"));
}

// Any other argument ends the program at once, before a display is needed: what was not understood
// and the usage on standard error, status 2. Qt's own options, with their values, still pass.
TEST(CommandLine, AnUnknownArgumentPrintsTheUsageAndEndsWithStatusTwo) {
    const QList<QStringList> refused{{QStringLiteral("--bogus")},
                                     {QStringLiteral("-x")},
                                     {QStringLiteral("informe.pdf")},
                                     {QStringLiteral("--reverse=sí")},
                                     {QStringLiteral("-platform")}};
    for (const QStringList& arguments : refused) {
        const Answer answer = runWithoutDisplay(arguments);
        EXPECT_EQ(answer.status, 2) << arguments.join(u' ').toStdString() << answer.err.toStdString();
        EXPECT_TRUE(answer.out.isEmpty()) << answer.out.toStdString();
        EXPECT_TRUE(answer.err.contains(QStringLiteral("«%1»").arg(arguments.last())))
            << answer.err.toStdString();
        EXPECT_TRUE(answer.err.contains(QStringLiteral("Uso: tizanova"))) << answer.err.toStdString();
    }
    const Answer version = runWithoutDisplay({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                              QStringLiteral("--style=Fusion"), QStringLiteral("-reverse"),
                                              QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("tizanova "))) << version.out.toStdString();
}
