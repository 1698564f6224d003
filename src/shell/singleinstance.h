#pragma once

#include <memory>
#include <QLockFile>
#include <QObject>

class QLocalServer;

// One running copy of the program per executable path. The first copy holds a lock named after
// its path and listens on a local socket of the same name; a second start finds the lock, asks
// the first copy through the socket to come to the front, and ends. A copy at another path has
// another name and runs. A crashed copy leaves a lock whose process is gone, which QLockFile
// takes over, so no stale lock blocks the next start.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& executablePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process may run; false after it has asked the running copy to come forward.
    bool acquire();

    QString name() const { return m_name; }

Q_SIGNALS:
    // Another start of the program at the same path asked this one to come to the front.
    void activationRequested();

private:
    bool notifyRunningCopy() const;

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
