#pragma once

#include "platform/sftp/session.h"

#include <QString>
#include <QStringList>

namespace tz::bench {

// A loopback SFTP server of scripts/sftp-server serving `tree` for the whole run of a benchmark (it
// needs root), with a known-hosts file that trusts it. Throws std::runtime_error when it does not
// start.
class LoopbackServer {
public:
    // `dir` holds the server's own files; the known-hosts file is written beside it.
    LoopbackServer(const QString& dir, const QString& tree);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Host, port, account and known-hosts file, as the program's settings would give them.
    const sftp::ConnectionParameters& parameters() const { return m_parameters; }
    const QString& dir() const { return m_dir; }

    // The arguments of OpenSSH's sftp client (without the program's name) that run `batchFile`,
    // logging in with the server's client key and trusting only its known host key.
    QStringList openSshArguments(const QString& batchFile) const;
    // Runs OpenSSH's sftp client on `batchCommands` (its batch file language), logging in with the
    // server's client key; throws std::runtime_error when it fails.
    void openSsh(const QString& batchFile, const QString& batchCommands) const;

private:
    QString m_dir;
    sftp::ConnectionParameters m_parameters;
};

} // namespace tz::bench
