#pragma once

#include "platform/sftp/backgroundsession.h"

#include <functional>
#include <memory>
#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWidget;

namespace tz::exchange {

// The program's connection to the central server, one per window that talks to it and reused by all
// its transfers: it connects on first use, and again on the next use after the server closed it. The
// parameters come from the settings; a server key seen for the first time is trusted only when the
// user confirms its fingerprint. Every operation runs in a background thread, one at a time: start()
// returns at once and hands the outcome to a callback; run() is the waiting form for callers whose
// answer must come back from the call.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    // `window` is the parent of the question about the server key and of the failure message. The
    // server is the one of the settings, read when the first operation connects.
    explicit ServerConnection(QWidget* window = nullptr, QObject* parent = nullptr);
    // The same, with the server given (a window's run context holds it).
    ServerConnection(sftp::ConnectionParameters server, QWidget* window, QObject* parent = nullptr);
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

    using Operation = sftp::BackgroundSession::Operation;
    // What `operation` returned, or why it failed.
    using Done = std::function<void(const QVariant& value, const std::optional<sftp::SftpError>& error)>;

    // Starts `operation` in the background thread and returns at once. `done` runs later in this
    // object's thread, unless `context` is gone by then. Throws tz::Error, starting nothing, when
    // another operation is still running or the settings are incomplete.
    void start(Operation operation, QObject* context, Done done);
    // Starts `operation` and waits for it in a local event loop, so that the caller's window stays
    // responsive. Returns what the operation returned; throws sftp::SftpError when it failed, and
    // tz::Error as start() does.
    QVariant run(const Operation& operation);
    bool isBusy() const;
    // Asks the running operation to stop; run() then throws an SftpError of kind Cancelled.
    void cancel();

    const QString& errorText() const { return m_errorText; }

Q_SIGNALS:
    // Bytes done of the file being transferred.
    void progress(qint64 done, qint64 total);

private:
    sftp::BackgroundSession& session();
    void finish(const QVariant& value, const std::optional<sftp::SftpError>& error);

    QWidget* m_window;
    std::optional<sftp::ConnectionParameters> m_server;
    std::unique_ptr<sftp::BackgroundSession> m_session;
    QString m_errorText;
    // The callback of the running operation.
    QPointer<QObject> m_context;
    Done m_done;
};

} // namespace tz::exchange
