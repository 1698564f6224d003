#include "serverconnection.h"

#include "data/appsettings.h"
#include "exchange/serverparameters.h"
#include "platform/sftp/sftperror.h"
#include "platform/ui/avisos.h"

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

ServerConnection::~ServerConnection() = default;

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

QString ServerConnection::failureMessage(const QString& reason) {
    return connectionFailureMessage(reason);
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
    return m_session && m_session->isBusy();
}

void ServerConnection::cancel() {
    if (m_session)
        m_session->cancel();
}

void ServerConnection::start(Operation operation, QObject* context, Done done) {
    if (!session().start(std::move(operation)))
        throw Error(QStringLiteral("Ya hay una operación en curso con el servidor. Espere a que termine."));
    m_context = context;
    m_done = std::move(done);
}

void ServerConnection::finish(const QVariant& value, const std::optional<SftpError>& error) {
    const QPointer<QObject> context = std::exchange(m_context, nullptr);
    const Done done = std::exchange(m_done, {});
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
    try {
        run([](sftp::Session& s, const sftp::Progress&) {
            s.connect();
            return QVariant();
        });
        return true;
    } catch (const Error& error) {
        m_errorText = error.message();
    }
    Avisos::current().error(m_window, failureMessage(m_errorText));
    disconnect();
    return false;
}

void ServerConnection::disconnect() {
    if (!m_session || m_session->isBusy())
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
