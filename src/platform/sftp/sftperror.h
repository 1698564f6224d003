#pragma once

#include "platform/sys/error.h"

#include <QMetaType>

namespace tz::sftp {

enum class ErrorKind {
    NoRoute,          // nothing answers at host:port, or no SSH there
    AuthRefused,      // the server refused the user name and password
    HostKeyUnknown,   // the server's key is not trusted and the user did not confirm it
    HostKeyChanged,   // the known-hosts file holds another key for this server
    NotFound,         // no such file or folder (on the server, or the local file to upload)
    PermissionDenied, // the server or the local system refused access
    DiskFull,         // no room left for the local file
    ConnectionLost,   // the connection broke during an operation
    TimedOut,         // the server stopped answering during an operation; the connection was cut
    Cancelled,        // the progress callback asked to stop
    Protocol,         // anything else the server or libssh reported
};

// What the SFTP layer throws: the Spanish text for the user, the kind for the caller's decisions,
// and libssh's own words (not for the user; for logs and tests).
class SftpError : public Error {
public:
    SftpError(ErrorKind kind, QString message, QString detail = {})
        : Error(std::move(message)), m_kind(kind), m_detail(std::move(detail)) {}

    ErrorKind kind() const noexcept { return m_kind; }
    const QString& detail() const noexcept { return m_detail; }

private:
    ErrorKind m_kind;
    QString m_detail;
};

} // namespace tz::sftp

Q_DECLARE_METATYPE(tz::sftp::ErrorKind)
