#pragma once

// What every test program sets up before its application object exists, so that the tests run
// alike under ctest, by hand, as the user or as root (tests/support/run-as-root):
// - windows on the offscreen platform see a school laptop's screen, 1280x720
//   (tests/support/laptop-screen.json), unless QT_QPA_PLATFORM names another platform;
// - a runtime folder of the tests' own (XDG_RUNTIME_DIR; the single-instance lock lives there):
//   <build>/test-runtime, private to the user who owns the build folder; a program run by another
//   user (root, for the tests that administer the SFTP server) gets a private one of its own in
//   the temporary folder instead, removed when it ends, and leaves the user's tree alone.
// The programs that the tests start inherit both.

#include <memory>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

namespace tz::test {

class TestEnvironment {
public:
    TestEnvironment() {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty() || platform == "offscreen")
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" TZ_SOURCE_DIR "/tests/support/laptop-screen.json");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    }

private:
    QString runtimeFolder() {
        const QFileInfo build(QStringLiteral(TZ_BINARY_DIR));
        if (build.ownerId() == uint(geteuid())) {
            const QString folder = build.absoluteFilePath() + QStringLiteral("/test-runtime");
            QDir().mkpath(folder);
            if (QFileInfo(folder).ownerId() == uint(geteuid()) &&
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return folder;
        }
        m_own = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                QStringLiteral("/tizanova-test-runtime-XXXXXX"));
        return m_own->path(); // QTemporaryDir makes it 0700
    }

    std::unique_ptr<QTemporaryDir> m_own;
};

} // namespace tz::test
