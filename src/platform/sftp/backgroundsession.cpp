#include "backgroundsession.h"

#include <chrono>
#include <future>
#include <QElapsedTimer>
#include <QTimer>

namespace tz::sftp {

namespace {

// Progress reaches the window at most this often; more would only flood its event queue.
constexpr qint64 kProgressIntervalMs = 25;
// An operation that has not stopped this long after cancel() is waiting on a silent server.
constexpr int kAbortAfterMs = 1000;

} // namespace

BackgroundSession::BackgroundSession(ConnectionParameters parameters, QObject* parent) : QObject(parent) {
    m_session = std::make_unique<Session>(std::move(parameters),
                                          [this](const HostKey& key) { return confirmInCallerThread(key); });
    m_session->setCancelFlag(&m_cancel);
    m_thread.setObjectName(QStringLiteral("sftp"));
    m_worker.moveToThread(&m_thread);
    m_thread.start();
}

BackgroundSession::~BackgroundSession() {
    m_cancel = true;
    m_session->abort();
    m_thread.quit();
    m_thread.wait();
    // The thread is over: nothing else uses the session now.
    m_session.reset();
}

void BackgroundSession::setHostKeyConfirmation(ConfirmHostKey confirm) {
    m_confirm = std::move(confirm);
}

bool BackgroundSession::start(Operation operation) {
    if (m_busy)
        return false;
    m_busy = true;
    m_cancel = false;
    ++m_generation;
    QMetaObject::invokeMethod(
        &m_worker, [this, operation = std::move(operation)] { run(operation); }, Qt::QueuedConnection);
    return true;
}

void BackgroundSession::cancel() {
    if (!m_busy)
        return;
    m_cancel = true;
    // A connection being opened gives up at once: the server may never answer it.
    if (m_session->isConnecting())
        m_session->abort();
    // The operation stops at its next progress call; one stuck waiting on a server that no longer
    // answers never gets there, so its connection is cut.
    QTimer::singleShot(kAbortAfterMs, this, [this, generation = m_generation] {
        if (m_busy && m_generation == generation)
            m_session->abort();
    });
}

// Runs in the worker thread.
void BackgroundSession::run(const Operation& operation) {
    QElapsedTimer sinceReport;
    const Progress report = [this, &sinceReport](qint64 done, qint64 total) {
        if (m_cancel)
            return false;
        if (!sinceReport.isValid() || done == total || sinceReport.elapsed() >= kProgressIntervalMs) {
            sinceReport.start();
            QMetaObject::invokeMethod(
                this, [this, done, total] { Q_EMIT progress(done, total); }, Qt::QueuedConnection);
        }
        return true;
    };

    ErrorKind kind = ErrorKind::Protocol;
    QString message;
    try {
        if (m_cancel)
            throw SftpError(ErrorKind::Cancelled, QStringLiteral("Se ha cancelado la operación."));
        const QVariant result = operation(*m_session, report);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_busy = false;
                Q_EMIT finished(result);
            },
            Qt::QueuedConnection);
        return;
    } catch (const SftpError& error) {
        kind = error.kind();
        message = error.message();
    } catch (const Error& error) {
        message = error.message();
    } catch (const std::exception& error) {
        message = QStringLiteral("Error inesperado en la transferencia: %1")
                      .arg(QString::fromLocal8Bit(error.what()));
    }
    QMetaObject::invokeMethod(
        this,
        [this, kind, message] {
            m_busy = false;
            Q_EMIT failed(kind, message);
        },
        Qt::QueuedConnection);
}

// Runs in the worker thread: asks in the caller's thread and waits, giving up on cancel().
bool BackgroundSession::confirmInCallerThread(const HostKey& key) {
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> future = answer->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, key, answer] {
            bool trusted = false;
            try {
                trusted = !m_cancel && m_confirm && m_confirm(key);
            } catch (...) {
            }
            answer->set_value(trusted);
        },
        Qt::QueuedConnection);
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (m_cancel)
            return false;
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        return false;
    }
}

bool BackgroundSession::connectToServer() {
    return start([](Session& session, const Progress&) {
        session.connect();
        return QVariant();
    });
}

bool BackgroundSession::listFolder(const QString& path) {
    return start([path](Session& session, const Progress&) {
        session.connect();
        return QVariant::fromValue(session.listFolder(path));
    });
}

bool BackgroundSession::download(const QString& remote, const QString& localPath) {
    return start([remote, localPath](Session& session, const Progress& progress) {
        session.connect();
        session.download(remote, localPath, progress);
        return QVariant();
    });
}

bool BackgroundSession::upload(const QString& localPath, const QString& remote) {
    return start([localPath, remote](Session& session, const Progress& progress) {
        session.connect();
        session.upload(localPath, remote, progress);
        return QVariant();
    });
}

} // namespace tz::sftp
