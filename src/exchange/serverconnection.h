#pragma once

#include "platform/sftp/backgroundsession.h"

#include <memory>
#include <QObject>
#include <QString>
#include <QVariant>

class QWidget;

namespace tz::exchange {

// The program's connection to the central server, shared by the windows that talk to it. The
// parameters come from the settings; a server key seen for the first time is trusted only when the
// user confirms its fingerprint; every operation runs in a background thread while the caller waits
// with its window responsive, and only one runs at a time.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    // `window` is the parent of the question about the server key and of the failure message.
    explicit ServerConnection(QWidget* window = nullptr, QObject* parent = nullptr);
    // Cancels a running operation, waits for it and disconnects.
    ~ServerConnection() override;

    // Host, port, user, password and known-hosts file from the settings. Throws tz::Error naming the
    // missing or invalid setting.
    static sftp::ConnectionParameters parametersFromSettings();
    // Asks the user whether to trust a server key that the known-hosts file does not hold yet,
    // showing its SHA-256 fingerprint. True (store the key and go on) only for Yes.
    static bool confirmHostKey(QWidget* window, const sftp::HostKey& key);
    // What the user reads when connecting fails; `reason`, when given, says why.
    static QString failureMessage(const QString& reason = {});

    // Connects when not connected. On failure shows failureMessage() with the reason, disconnects
    // and returns false; errorText() keeps the reason.
    bool ensureConnected();
    void disconnect();

    // Runs `operation` in the background thread and waits for it, handling the caller's events
    // meanwhile. Returns what the operation returned; throws sftp::SftpError when it failed, and
    // tz::Error when another operation is still running or the settings are incomplete.
    QVariant run(const sftp::BackgroundSession::Operation& operation);
    bool isBusy() const;
    // Asks the running operation to stop; run() then throws an SftpError of kind Cancelled.
    void cancel();

    const QString& errorText() const { return m_errorText; }

Q_SIGNALS:
    // Bytes done of the file being transferred.
    void progress(qint64 done, qint64 total);

private:
    sftp::BackgroundSession& session();

    QWidget* m_window;
    std::unique_ptr<sftp::BackgroundSession> m_session;
    QString m_errorText;
};

} // namespace tz::exchange
