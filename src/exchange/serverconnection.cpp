#include "serverconnection.h"

#include "data/appsettings.h"
#include "platform/sftp/sftperror.h"
#include "platform/ui/avisos.h"

#include <optional>
#include <QDir>
#include <QEventLoop>
#include <QWidget>

namespace tz::exchange {

using sftp::ErrorKind;
using sftp::SftpError;

ServerConnection::ServerConnection(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

ServerConnection::~ServerConnection() = default;

sftp::ConnectionParameters ServerConnection::parametersFromSettings() {
    namespace settings = data::settings;
    sftp::ConnectionParameters parameters;
    parameters.host = settings::serverHost();
    parameters.port = settings::serverPort();
    parameters.user = settings::serverUser();
    parameters.password = settings::serverPassword();
    parameters.knownHostsFile = settings::knownHostsFile();
    return parameters;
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
    QString text = QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a "
                                  "internet\no contacte con su coordinador Talex provincial.");
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    return text;
}

sftp::BackgroundSession& ServerConnection::session() {
    if (!m_session) {
        m_session = std::make_unique<sftp::BackgroundSession>(parametersFromSettings());
        m_session->setHostKeyConfirmation(
            [this](const sftp::HostKey& key) { return confirmHostKey(m_window, key); });
        connect(m_session.get(), &sftp::BackgroundSession::progress, this, &ServerConnection::progress);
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

QVariant ServerConnection::run(const sftp::BackgroundSession::Operation& operation) {
    sftp::BackgroundSession& background = session();
    std::optional<QVariant> result;
    std::optional<SftpError> error;
    QEventLoop loop;
    const QMetaObject::Connection done =
        connect(&background, &sftp::BackgroundSession::finished, &loop, [&](const QVariant& value) {
            result = value;
            loop.quit();
        });
    const QMetaObject::Connection failed = connect(&background, &sftp::BackgroundSession::failed, &loop,
                                                   [&](ErrorKind kind, const QString& message) {
                                                       error.emplace(kind, message);
                                                       loop.quit();
                                                   });
    if (!background.start(operation)) {
        QObject::disconnect(done);
        QObject::disconnect(failed);
        throw Error(QStringLiteral("Ya hay una operación en curso con el servidor. Espere a que termine."));
    }
    loop.exec();
    if (error)
        throw *error;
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
