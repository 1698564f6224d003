#include "shell/singleinstance.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(TZ_BINARY_DIR "/src/tizanova");

// The program started with its folders in `home`, so it never touches the user's.
std::unique_ptr<QProcess> startProgram(const QString& path, const QString& home) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TIZANOVA_CONFIG"), home + QStringLiteral("/tizanova.conf"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    process->setProcessEnvironment(env);
    process->start(path, {});
    process->waitForStarted();
    return process;
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished();
}

} // namespace

TEST(SingleInstance, ASecondGuardAtTheSamePathAsksTheFirstToComeForward) {
    SingleInstance first(QStringLiteral("/opt/tizanova-test/bin/tizanova"));
    ASSERT_TRUE(first.acquire());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(QStringLiteral("/opt/tizanova-test/bin/tizanova"));
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations.count() == 1; }, 3000));

    SingleInstance elsewhere(QStringLiteral("/opt/otra-copia/bin/tizanova"));
    EXPECT_TRUE(elsewhere.acquire());
}

TEST(SingleInstance, TheProgramStartedTwiceEndsTheSecondAndACopyElsewhereRuns) {
    QTemporaryDir home;
    auto first = startProgram(kProgram, home.path());
    // Give the first copy time to take the lock.
    QTest::qWait(1500);
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().constData();

    auto second = startProgram(kProgram, home.path());
    EXPECT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    QTemporaryDir otherFolder;
    const QString copy = otherFolder.filePath(QStringLiteral("tizanova"));
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto other = startProgram(copy, home.path());
    EXPECT_FALSE(other->waitForFinished(1500));
    EXPECT_EQ(other->state(), QProcess::Running);

    stop(*other);
    stop(*first);
    // A killed copy leaves its lock behind; the next start must not be blocked by it.
    auto next = startProgram(kProgram, home.path());
    EXPECT_FALSE(next->waitForFinished(1500));
    EXPECT_EQ(next->state(), QProcess::Running);
    stop(*next);
}
