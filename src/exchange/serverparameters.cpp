#include "serverparameters.h"

#include "data/appsettings.h"

namespace tz::exchange {

sftp::ConnectionParameters serverParameters() {
    namespace settings = data::settings;
    sftp::ConnectionParameters parameters;
    parameters.host = settings::serverHost();
    parameters.port = settings::serverPort();
    parameters.user = settings::serverUser();
    parameters.password = settings::serverPassword();
    parameters.knownHostsFile = settings::knownHostsFile();
    return parameters;
}

QString connectionFailureMessage(const QString& reason) {
    QString text = QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a "
                                  "internet\no contacte con su coordinador Talex provincial.");
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    return text;
}

} // namespace tz::exchange
