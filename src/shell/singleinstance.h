#pragma once

#include <memory>
#include <QLockFile>
#include <QObject>

class QLocalServer;

// One running copy of the program per executable path. The first copy holds a lock named after
// its path and listens on a local socket of the same name beside it; a second start finds the
// lock, asks the first copy through the socket to come to the front, and ends. A copy at another
// path has another name and runs. A crashed copy leaves a lock whose process is gone, which
// QLockFile takes over, so no stale lock blocks the next start.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Acquired,        // this copy runs
        AnotherCopyRuns, // it was asked to come forward
        Unavailable,     // the lock or the socket cannot be created: see failure()
    };

    // `lockFolder` holds the lock and the socket; empty means the user's runtime folder (or the
    // temporary folder where there is none).
    explicit SingleInstance(const QString& executablePath, const QString& lockFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    Outcome acquire();

    QString name() const { return m_name; }
    QString folder() const { return m_folder; }
    // After Unavailable: the message for the user, naming the folder and the reason.
    QString failure() const { return m_failure; }

Q_SIGNALS:
    // Another start of the program at the same path asked this one to come to the front.
    void activationRequested();

private:
    QString socketPath() const;
    bool notifyRunningCopy() const;
    Outcome fail(const QString& reason);

    QString m_name;
    QString m_folder;
    QString m_failure;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
