// A session that ends (a logout, a shutdown, a closed terminal) ends a signed-in program the way the
// teacher's own closing does: the windows open close, and the main window's clean-up leaves no school
// table in the data folder and neither the lock nor the socket of the single-instance guard in the
// runtime folder. The program runs as a process of its own (test_signed_in_program), signed in to
// the demo school on the test program's loopback server.
#include "data/schooltables.h"
#include "platform/sys/files.h"
#include "support/endtoend.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>

using tz::test::sftpServer;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 20);
    return instance;
}

struct Ending {
    const char* name;
    int signal;
    const char* command; // the window open when the signal comes; none when empty
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

QStringList schoolTablesIn(const QString& folder) {
    QStringList found;
    for (const QString& table : tz::data::schoolTableFiles())
        if (const QString name = tz::sys::findCaseInsensitive(folder, table); !name.isEmpty())
            found << name;
    return found;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class SessionEnd : public tz::test::ProgramEndToEnd, public ::testing::WithParamInterface<Ending> {
protected:
    void SetUp() override { useSchool(school()); }
};

TEST_P(SessionEnd, EndsTheSignedInProgramThroughItsClosingAndLeavesTheFoldersClean) {
    const Ending& ending = GetParam();
    const QString data = home.filePath(QStringLiteral("uno/Data"));
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings(settingsFile, QSettings::IniFormat).setValue(QStringLiteral("ESCUELA/PATH"), data);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIZANOVA_CONFIG"), settingsFile);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("uno")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(environment);
    QStringList arguments{centreCode(), school().accessCode(), school().summary().tutorDni};
    if (*ending.command)
        arguments << QString::fromLatin1(ending.command);
    program.start(QStringLiteral(TZ_SIGNED_IN_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted());
    QElapsedTimer waiting;
    waiting.start();
    while (!program.canReadLine() && program.state() == QProcess::Running && waiting.elapsed() < 90000)
        program.waitForReadyRead(200);
    ASSERT_EQ(program.readLine().trimmed(), "dentro") << program.readAllStandardError().constData();

    // Signed in: the school's tables in the data folder, the guard's lock and socket in the runtime
    // folder.
    EXPECT_FALSE(schoolTablesIn(data).isEmpty());
    EXPECT_EQ(entriesOf(runtime).size(), 2) << entriesOf(runtime).join(u' ').toStdString();

    ASSERT_EQ(::kill(pid_t(program.processId()), ending.signal), 0);
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
    const QByteArray told = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << told.constData();
    EXPECT_EQ(program.exitCode(), 0) << told.constData();
    EXPECT_TRUE(schoolTablesIn(data).isEmpty()) << schoolTablesIn(data).join(u' ').toStdString();
    EXPECT_TRUE(entriesOf(runtime).isEmpty()) << entriesOf(runtime).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEnd,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM, ""},
                                           Ending{"SIGHUP_con_Alumnado_abierto", SIGHUP, "BtnAlumnos"}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
