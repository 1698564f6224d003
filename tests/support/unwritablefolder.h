#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <unistd.h>
#include <utility>

namespace tz::test {

// A folder in which nothing can be created, renamed or removed while this lives, so that writing a
// file there fails as on a full or read-only disk; undone by release() or when it goes. For a user
// the folder becomes read-only (0500); root ignores permissions, so for root the folder is made
// immutable (chattr +i), which not every file system can do. whyNot() says what stopped it.
class UnwritableFolder {
public:
    explicit UnwritableFolder(QString folder) : m_folder(std::move(folder)) {
        if (geteuid() != 0) {
            m_permissions = QFile::permissions(m_folder);
            m_readOnly = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
            if (!m_readOnly)
                m_whyNot = QStringLiteral("cannot make %1 read-only").arg(m_folder);
            return;
        }
        QProcess chattr;
        chattr.setProcessChannelMode(QProcess::MergedChannels);
        chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), m_folder});
        m_immutable = chattr.waitForFinished(30000) && chattr.exitStatus() == QProcess::NormalExit &&
                      chattr.exitCode() == 0;
        if (!m_immutable)
            m_whyNot = QStringLiteral("as root, whom permissions do not stop, the folder must be made "
                                      "immutable, and chattr +i fails here: %1")
                           .arg(chattr.error() == QProcess::FailedToStart
                                    ? QStringLiteral("chattr is not installed")
                                    : QString::fromLocal8Bit(chattr.readAll()).trimmed());
    }
    ~UnwritableFolder() { release(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool done() const { return m_immutable || m_readOnly; }
    QString whyNot() const { return m_whyNot; }

    void release() {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
        if (m_readOnly)
            QFile::setPermissions(m_folder, m_permissions);
        m_immutable = m_readOnly = false;
    }

private:
    QString m_folder;
    QString m_whyNot;
    QFile::Permissions m_permissions;
    bool m_immutable = false;
    bool m_readOnly = false;
};

} // namespace tz::test
