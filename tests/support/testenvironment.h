#pragma once

// What every test program sets up before its application object exists, so that the tests run
// alike under ctest, by hand, as the user or as root (tests/support/run-as-root):
// - windows on the offscreen platform see a school laptop's screen, 1280x720
//   (tests/support/laptop-screen.json), unless QT_QPA_PLATFORM names another platform;
// - a runtime folder of the tests' own (XDG_RUNTIME_DIR; the single-instance lock lives there):
//   <build>/test-runtime, private to the user who owns the build folder; a program run by another
//   user (root, for the tests that administer the SFTP server) gets a private one of its own in
//   the temporary folder instead, removed when it ends, and leaves the user's tree alone;
// - a desktop configuration of the tests' own (XDG_CONFIG_HOME, in the runtime folder) whose
//   documents folder lies there too, so that a file name the program proposes never creates a
//   folder in the user's home.
// The programs that the tests start inherit them.

#include <memory>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
        const QString runtime = runtimeFolder();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        useOwnDesktopFolders(runtime);
    }

private:
    static void useOwnDesktopFolders(const QString& runtime) {
        const QString config = runtime + QStringLiteral("/config");
        QDir().mkpath(config);
        // Test programs run side by side: each replaces the file whole, none sees it half written.
        QSaveFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly)) {
            dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(runtime) + "/Documentos\"\n");
            dirs.commit();
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }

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
