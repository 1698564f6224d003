#pragma once

#include "platform/sftp/session.h"

#include <optional>
#include <QString>

namespace tz::exchange {

// Host, port, user, password and known-hosts file of the central server, from the settings. Throws
// tz::Error naming the missing or invalid setting.
sftp::ConnectionParameters serverParameters();

// What the user reads when connecting to the central server fails; `reason`, when given, says why,
// and `kind` what failed. A server key that does not match the trusted one is no connection problem:
// its own warning is the whole message. Nor is a key that was not accepted: the message says so and
// names the known-hosts setting. A cancelled connection is told as cancelled.
QString connectionFailureMessage(const QString& reason = {}, std::optional<sftp::ErrorKind> kind = {});

} // namespace tz::exchange
