/*
 * Builds the central server's connection parameters from the application settings and turns a
 * failed connection into the text the user reads. The message depends on the error kind. A changed
 * host key with a reason shows that reason alone. A cancel reads as a cancellation. An unknown
 * host key gets advice that names the known-hosts setting and, when it can be read, its file.
 * Anything else gets the general connection text, followed by the reason.
 */
#include "serverparameters.h"

#include "data/appsettings.h"
#include "platform/sys/error.h"

#include <QDir>

namespace tz::exchange {

// Each field comes straight from a settings accessor with no check here, so whatever an accessor
// throws reaches the caller unchanged.
sftp::ConnectionParameters serverParameters() {
    namespace settings = data::settings;
    sftp::ConnectionParameters parameters;
    parameters.host = settings::serverHost();
    parameters.port = settings::serverPort();
    parameters.user = settings::serverUser();
    parameters.password = settings::serverPassword();
    parameters.knownHostsFile = settings::knownHostsFile();
    parameters.timeoutSeconds = settings::serverMaxWaitSeconds();
    return parameters;
}

QString connectionFailureMessage(const QString& reason, std::optional<sftp::ErrorKind> kind) {
    // Comparing an empty optional with a kind is false, so an absent kind falls through to the
    // general message. So does a changed key with an empty reason.
    if (kind == sftp::ErrorKind::HostKeyChanged && !reason.isEmpty())
        return reason;
    // The user stopped it: nothing failed.
    if (kind == sftp::ErrorKind::Cancelled)
        return reason.isEmpty() ? QStringLiteral("Se ha cancelado la operación.") : reason;
    // The connection works; what is missing is the trust in the server's key, which the administrator
    // gives.
    if (kind == sftp::ErrorKind::HostKeyUnknown) {
        QString file;
        // The path is only an addition to the message: if the setting cannot be read, `file` stays
        // empty and only the setting's name is given.
        try {
            file = QDir::toNativeSeparators(data::settings::knownHostsFile());
        } catch (const Error&) {
        }
        QString text =
            reason.isEmpty()
                ? QStringLiteral("No se ha aceptado la clave del servidor. No se transfiere ningún dato.")
                : reason;
        text +=
            QStringLiteral("\n\nEl programa solo se conecta a un servidor cuya clave conoce. Si la huella "
                           "es la del servidor, compruébelo con su coordinador y acéptela la próxima vez "
                           "que se pregunte, o pida al administrador que añada la clave al fichero de "
                           "claves conocidas que indica el ajuste %1")
                .arg(QLatin1String(data::settings::kServerKnownHosts));
        if (!file.isEmpty())
            text += QStringLiteral(" (%1)").arg(file);
        // The closing period comes after the setting name, or after the path when there is one.
        return text + u'.';
    }
    QString text = QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a "
                                  "internet\no contacte con su coordinador Talex provincial.");
    // With a reason "timeout", the text ends with a blank line followed by "timeout".
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    return text;
}

} // namespace tz::exchange
