#pragma once

#include "platform/sftp/session.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QObject>
#include <QThread>
#include <QVariant>

namespace tz::sftp {

// Runs SFTP operations one at a time in a thread of its own, so that a window stays responsive,
// shows progress and can cancel. The session lives in that thread and stays connected between
// operations. Progress, results and failures arrive as signals in the thread that created this
// object, and so does the question about a server key that is not trusted yet.
class BackgroundSession : public QObject {
    Q_OBJECT
public:
    // An operation gets the session and a progress callback that reports and honours cancel(); what
    // it returns comes back through finished().
    using Operation = std::function<QVariant(Session&, const Progress&)>;

    explicit BackgroundSession(ConnectionParameters parameters, QObject* parent = nullptr);
    // Cancels the running operation, waits for it and disconnects.
    ~BackgroundSession() override;

    // Called in this object's thread while the operation waits for the answer. Without it, a key
    // that is not in the known-hosts file is refused.
    void setHostKeyConfirmation(ConfirmHostKey confirm);

    bool isBusy() const { return m_busy; }

    // Starts `operation`; returns false, starting nothing, while another operation runs.
    bool start(Operation operation);
    // Each connects first when needed. finished() carries nothing, except for listFolder
    // (a QList<Entry>).
    bool connectToServer();
    bool listFolder(const QString& path);
    bool download(const QString& remote, const QString& localPath);
    bool upload(const QString& localPath, const QString& remote);

    // Asks the running operation to stop; it then fails with ErrorKind::Cancelled. One waiting on
    // a server that no longer answers is cut off after a second.
    void cancel();

Q_SIGNALS:
    void progress(qint64 done, qint64 total);
    void finished(const QVariant& result);
    void failed(tz::sftp::ErrorKind kind, const QString& message);

private:
    void run(const Operation& operation);
    bool confirmInCallerThread(const HostKey& key);

    QThread m_thread;
    QObject m_worker; // lives in m_thread; operations are queued to it
    std::unique_ptr<Session> m_session;
    ConfirmHostKey m_confirm;
    std::atomic<bool> m_cancel = false;
    bool m_busy = false;
    quint64 m_generation = 0; // counts start() calls, so a late abort never hits a later operation
};

} // namespace tz::sftp
