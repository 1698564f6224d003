#pragma once

#include "platform/sftp/session.h"

#include <QString>

namespace tz::exchange {

// Host, port, user, password and known-hosts file of the central server, from the settings. Throws
// tz::Error naming the missing or invalid setting.
sftp::ConnectionParameters serverParameters();

// What the user reads when connecting to the central server fails; `reason`, when given, says why.
QString connectionFailureMessage(const QString& reason = {});

} // namespace tz::exchange
