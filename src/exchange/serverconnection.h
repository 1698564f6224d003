#pragma once

#include "platform/sftp/backgroundsession.h"

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWidget;

namespace tz::ui {
class BusyWindow;
}

namespace tz::exchange {

// The program's connection to the central server, one per window that talks to it and reused by all
// its transfers: it connects on first use, and again on the next use after the server closed it. The
// parameters come from the settings; a server key seen for the first time is trusted only when the
// user confirms its fingerprint. Every operation runs in a background thread, one at a time: start()
// returns at once and hands the outcome to a callback; run() is the waiting form for callers whose
// answer must come back from the call. An operation asked for while another runs waits for its turn:
// a busy connection is never a failed one.
//
// While operations run or wait, the window takes no input (tz::ui::BusyWindow): nothing it offers
// can start a second one inside the first. Its Escape and close button cancel instead.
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
    // What the user reads when connecting fails; `reason`, when given, says why, and `kind` what
    // failed (see connectionFailureMessage).
    static QString failureMessage(const QString& reason = {}, std::optional<sftp::ErrorKind> kind = {});

    // Connects when not connected. On failure shows failureMessage() with the reason (a cancel shows
    // nothing), disconnects and returns false; errorText() and errorKind() keep the reason.
    bool ensureConnected();
    void disconnect();

    using Operation = sftp::BackgroundSession::Operation;
    // What `operation` returned, or why it failed.
    using Done = std::function<void(const QVariant& value, const std::optional<sftp::SftpError>& error)>;

    // Starts `operation` in the background thread, after those that run or wait, and returns at once.
    // `done` runs later in this object's thread, unless `context` is gone by then (an operation
    // whose context is gone before its turn does not run). Throws tz::Error, starting nothing, when
    // the settings are incomplete.
    void start(Operation operation, QObject* context, Done done);
    // Starts `operation` and waits for it in a local event loop, so that the caller's window keeps
    // painting. Returns what the operation returned; throws sftp::SftpError when it failed, and
    // tz::Error as start() does.
    QVariant run(const Operation& operation);
    // An operation runs or waits.
    bool isBusy() const;
    // Asks the running operation to stop, and those waiting not to start; run() then throws an
    // SftpError of kind Cancelled.
    void cancel();
    // The same for the operation started with `context` alone, running or waiting.
    void cancel(const QObject* context);
    // What the window's Escape and close button do while an operation runs or waits: cancel() unless
    // set (a window that is itself the progress of a longer task stops that task).
    void setWindowCancel(std::function<void()> cancel);

    const QString& errorText() const { return m_errorText; }
    std::optional<sftp::ErrorKind> errorKind() const { return m_errorKind; }

Q_SIGNALS:
    // Bytes done of the file being transferred.
    void progress(qint64 done, qint64 total);

private:
    struct Queued {
        Operation operation;
        QPointer<QObject> context;
        Done done;
    };

    sftp::BackgroundSession& session();
    void startNext();
    void finish(const QVariant& value, const std::optional<sftp::SftpError>& error);

    QWidget* m_window;
    std::optional<sftp::ConnectionParameters> m_server;
    std::unique_ptr<sftp::BackgroundSession> m_session;
    QString m_errorText;
    std::optional<sftp::ErrorKind> m_errorKind;
    // The callback of the running operation.
    QPointer<QObject> m_context;
    Done m_done;
    bool m_running = false;
    // Those waiting for their turn, in order.
    QList<Queued> m_waiting;
    std::function<void()> m_windowCancel;
    // The window's input is held while anything runs or waits.
    std::unique_ptr<tz::ui::BusyWindow> m_windowBusy;
};

} // namespace tz::exchange
