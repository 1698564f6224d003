#include "platform/ui/avisos.h"
#include "shell/application.h"
#include "shell/singleinstance.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(TZ_BINARY_DIR "/src/tizanova");
const QString kExecutable = QStringLiteral("/opt/tizanova-test/bin/tizanova");

// The runtime folder (the lock and the socket) of the programs started in `home`.
QString runtimeFolder(const QString& home) {
    return home + QStringLiteral("/runtime");
}

// The program started with its folders in `home`, so it never touches the user's, nor the runtime
// folder of the other tests: what a killed copy leaves stays in `home`.
std::unique_ptr<QProcess> startProgram(const QString& path, const QString& home) {
    auto process = std::make_unique<QProcess>();
    QDir().mkpath(runtimeFolder(home));
    QFile::setPermissions(runtimeFolder(home), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TIZANOVA_CONFIG"), home + QStringLiteral("/tizanova.conf"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder(home));
    process->setProcessEnvironment(env);
    process->start(path, {});
    process->waitForStarted();
    return process;
}

void kill(QProcess& process) {
    process.kill();
    process.waitForFinished();
}

// Whether the process catches SIGTERM, as /proc tells it: the program takes its stop signals over right
// after its guard, so a copy that does went past the guard and runs on.
bool catchesStopSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    return false;
}

// Waits, however long a loaded machine takes, until the program either went past its guard (true) or
// ended.
bool runsPastTheGuard(QProcess& process) {
    const bool settled = QTest::qWaitFor(
        [&] { return process.state() != QProcess::Running || catchesStopSignals(process.processId()); },
        60000);
    return settled && process.state() == QProcess::Running && catchesStopSignals(process.processId());
}

} // namespace

TEST(SingleInstance, ASecondGuardAtTheSamePathAsksTheFirstToComeForwardAndEndsQuietly) {
    ScriptedAvisos avisos;
    SingleInstance first(kExecutable);
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::Acquired) << first.failure().toStdString();
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(kExecutable);
    EXPECT_EQ(tz::shell::takeGuard(second), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations.count() == 1; }, 30000));
    EXPECT_TRUE(avisos.shown.isEmpty());

    SingleInstance elsewhere(QStringLiteral("/opt/otra-copia/bin/tizanova"));
    EXPECT_EQ(tz::shell::takeGuard(elsewhere), std::nullopt);
}

// A guard that cannot be created is not another copy: the user is told where and why, and the
// program ends with a failure. Tests run as root, whom permissions do not stop: the folder lies
// under a regular file, a folder takes the socket's place, or the folder's path is longer than a
// local socket's name may be.
TEST(SingleInstance, AGuardThatCannotBeCreatedIsExplainedAndEndsWithAFailure) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("fichero")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString underAFile = dir.filePath(QStringLiteral("fichero/bloqueo"));
    const QString usable = dir.filePath(QStringLiteral("bloqueo"));
    const QString socketName = SingleInstance(kExecutable).name() + QStringLiteral(".socket");
    const QString socket = usable + u'/' + socketName;
    const QString deep = dir.filePath(QString(120, u'c'));
    struct Case {
        QString folder;
        QString reason;
    };
    const Case cases[] = {
        {underAFile, QStringLiteral("no se puede crear la carpeta ") + underAFile},
        {usable, QStringLiteral("no se puede borrar ") + socket},
        {deep, QStringLiteral("no se puede abrir el canal de aviso ") + deep + u'/' + socketName},
    };
    ASSERT_TRUE(QDir().mkpath(socket));
    for (const Case& c : cases) {
        ScriptedAvisos avisos;
        SingleInstance guard(kExecutable, c.folder);
        EXPECT_EQ(tz::shell::takeGuard(guard), 1) << c.folder.toStdString();
        ASSERT_EQ(avisos.shown.size(), 1) << c.folder.toStdString();
        EXPECT_EQ(avisos.shown[0].icon, Avisos::Icon::Error);
        EXPECT_TRUE(avisos.shown[0].text.startsWith(
            QStringLiteral("No se puede comprobar si el programa ya está abierto: ") + c.reason))
            << avisos.shown[0].text.toStdString();
    }

    // The failed guard let go of its lock: once the socket's place is free, the next start runs.
    ASSERT_TRUE(QDir(socket).removeRecursively());
    SingleInstance next(kExecutable, usable);
    EXPECT_EQ(next.acquire(), SingleInstance::Outcome::Acquired) << next.failure().toStdString();
}

TEST(SingleInstance, TheProgramStartedTwiceEndsTheSecondAndACopyElsewhereRuns) {
    QTemporaryDir home;
    auto first = startProgram(kProgram, home.path());
    ASSERT_TRUE(runsPastTheGuard(*first)) << first->readAllStandardError().constData();

    auto second = startProgram(kProgram, home.path());
    EXPECT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    QTemporaryDir otherFolder;
    const QString copy = otherFolder.filePath(QStringLiteral("tizanova"));
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto other = startProgram(copy, home.path());
    EXPECT_TRUE(runsPastTheGuard(*other)) << other->readAllStandardError().constData();

    kill(*other);
    kill(*first);
    // A killed copy leaves its lock behind; the next start must not be blocked by it.
    const QDir runtime(runtimeFolder(home.path()));
    EXPECT_FALSE(runtime.isEmpty());
    auto next = startProgram(kProgram, home.path());
    EXPECT_TRUE(runsPastTheGuard(*next)) << next->readAllStandardError().constData();
    kill(*next);

    // A copy that is closed (here by the session's end) takes its lock and its socket with it,
    // and so those that the killed copies at its path left.
    auto closed = startProgram(kProgram, home.path());
    ASSERT_TRUE(runsPastTheGuard(*closed)) << closed->readAllStandardError().constData();
    closed->terminate();
    EXPECT_TRUE(closed->waitForFinished(60000));
    EXPECT_EQ(closed->exitStatus(), QProcess::NormalExit);
    const QString name = SingleInstance(kProgram).name();
    EXPECT_EQ(runtime.entryList({name + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList{})
        << "left behind in " << runtime.path().toStdString();
}
