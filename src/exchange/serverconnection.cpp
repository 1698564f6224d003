#include "serverconnection.h"

#include "data/appsettings.h"
#include "exchange/serverparameters.h"
#include "platform/sftp/sftperror.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"

#include <optional>
#include <QDir>
#include <QEventLoop>
#include <QWidget>
#include <utility>

namespace tz::exchange {

using sftp::ErrorKind;
using sftp::SftpError;

ServerConnection::ServerConnection(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

ServerConnection::ServerConnection(sftp::ConnectionParameters server, QWidget* window, QObject* parent)
    : QObject(parent), m_window(window), m_server(std::move(server)) {}

// The session (its destructor cancels and waits for the running operation) goes before the window's
// hold; the waiting operations never start.
ServerConnection::~ServerConnection() {
    m_waiting.clear();
    m_session.reset();
    m_windowBusy.reset();
}

sftp::ConnectionParameters ServerConnection::parametersFromSettings() {
    return serverParameters();
}

bool ServerConnection::confirmHostKey(QWidget* window, const sftp::HostKey& key) {
    const QString text =
        QStringLiteral("El servidor %1 (puerto %2) presenta una clave que este equipo todavía no conoce.\n\n"
                       "Huella SHA-256 de la clave:\n%3\n\n"
                       "Compruebe con su coordinador que es la huella del servidor antes de aceptarla. "
                       "¿Confía en esta clave y desea guardarla para las próximas conexiones?")
            .arg(key.host)
            .arg(key.port)
            .arg(key.fingerprint);
    return Avisos::current().ask(window, QStringLiteral("Clave del servidor"), text);
}

QString ServerConnection::failureMessage(const QString& reason, std::optional<sftp::ErrorKind> kind) {
    return connectionFailureMessage(reason, kind);
}

sftp::BackgroundSession& ServerConnection::session() {
    if (!m_session) {
        m_session =
            std::make_unique<sftp::BackgroundSession>(m_server ? *m_server : parametersFromSettings());
        m_session->setHostKeyConfirmation(
            [this](const sftp::HostKey& key) { return confirmHostKey(m_window, key); });
        connect(m_session.get(), &sftp::BackgroundSession::progress, this, &ServerConnection::progress);
        connect(m_session.get(), &sftp::BackgroundSession::finished, this,
                [this](const QVariant& value) { finish(value, std::nullopt); });
        connect(m_session.get(), &sftp::BackgroundSession::failed, this,
                [this](ErrorKind kind, const QString& message) { finish({}, SftpError(kind, message)); });
    }
    return *m_session;
}

bool ServerConnection::isBusy() const {
    return m_running || !m_waiting.isEmpty();
}

namespace {

// What a cancelled operation does when its turn comes: it tells it was cancelled, in its turn and
// never inside the call that cancels, which comes from a window's event that the callback might close.
QVariant cancelled(sftp::Session&, const sftp::Progress&) {
    throw SftpError(ErrorKind::Cancelled, QStringLiteral("Se ha cancelado la operación."));
}

} // namespace

void ServerConnection::cancel() {
    if (m_session && m_running)
        m_session->cancel();
    for (Queued& waiting : m_waiting)
        waiting.operation = cancelled;
}

void ServerConnection::cancel(const QObject* context) {
    if (!context)
        return;
    if (m_session && m_running && m_context.data() == context)
        m_session->cancel();
    for (Queued& waiting : m_waiting)
        if (waiting.context.data() == context)
            waiting.operation = cancelled;
}

void ServerConnection::setWindowCancel(std::function<void()> cancel) {
    m_windowCancel = std::move(cancel);
}

void ServerConnection::start(Operation operation, QObject* context, Done done) {
    session(); // incomplete settings throw here, before anything waits
    m_waiting.append({std::move(operation), context, std::move(done)});
    if (!m_windowBusy && m_window)
        m_windowBusy = std::make_unique<tz::ui::BusyWindow>(m_window, [this] {
            if (m_windowCancel)
                m_windowCancel();
            else
                cancel();
        });
    if (!m_running)
        startNext();
}

// Starts the first waiting operation whose caller is still there.
void ServerConnection::startNext() {
    while (!m_running && !m_waiting.isEmpty()) {
        if (!m_waiting.first().context) {
            m_waiting.removeFirst();
            continue;
        }
        // The session says it is done before it says how: it is free by now.
        if (!session().start(m_waiting.first().operation))
            return;
        Queued next = m_waiting.takeFirst();
        m_running = true;
        m_context = next.context;
        m_done = std::move(next.done);
    }
    if (!m_running)
        m_windowBusy.reset();
}

void ServerConnection::finish(const QVariant& value, const std::optional<SftpError>& error) {
    const QPointer<QObject> context = std::exchange(m_context, nullptr);
    const Done done = std::exchange(m_done, {});
    m_running = false;
    // The next one starts first: a callback that waits for an operation of its own (run()) finds it
    // behind those that were already waiting, never before them.
    startNext();
    if (context && done)
        done(value, error);
}

QVariant ServerConnection::run(const Operation& operation) {
    std::optional<QVariant> result;
    std::optional<SftpError> failure;
    QEventLoop loop;
    start(operation, &loop, [&](const QVariant& value, const std::optional<SftpError>& error) {
        result = value;
        failure = error;
        loop.quit();
    });
    loop.exec();
    if (failure)
        throw *failure;
    return result.value_or(QVariant());
}

bool ServerConnection::ensureConnected() {
    m_errorText.clear();
    m_errorKind.reset();
    try {
        run([](sftp::Session& s, const sftp::Progress&) {
            s.connect();
            return QVariant();
        });
        return true;
    } catch (const SftpError& error) {
        m_errorText = error.message();
        m_errorKind = error.kind();
    } catch (const Error& error) {
        m_errorText = error.message();
    }
    // A cancel is the user's own doing: nothing to report.
    if (m_errorKind != ErrorKind::Cancelled)
        Avisos::current().error(m_window, failureMessage(m_errorText, m_errorKind));
    disconnect();
    return false;
}

void ServerConnection::disconnect() {
    if (!m_session || isBusy())
        return;
    try {
        run([](sftp::Session& s, const sftp::Progress&) {
            s.disconnect();
            return QVariant();
        });
    } catch (const Error&) {
        // Nothing left to close.
    }
}

} // namespace tz::exchange
