/*
 * Starts, describes and stops a loopback SFTP server through scripts/sftp-server. The constructor
 * runs the script's start command, then reads the connection details that the script left as small
 * files in the server folder. The destructor runs the stop command on the same folder. The client
 * arguments and batch runs also use the client key in that folder, so they work only while the
 * object lives.
 */
#include "loopbackserver.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

namespace tz::bench {

namespace {

// Reads the whole file, not just its first line, and trims it, so a trailing newline cannot end up
// in a port or password.
QString readLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll()).trimmed();
}

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString serverScript() {
    return QStringLiteral(TZ_SOURCE_DIR "/scripts/sftp-server");
}

} // namespace

LoopbackServer::LoopbackServer(const QString& dir, const QString& tree) : m_dir(dir) {
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(serverScript(), {QStringLiteral("start"), m_dir, QStringLiteral("--tree"), tree});
    // Waits up to a minute, and a timeout or a non-zero exit both throw. The script's error output
    // has already gone to this process's standard error.
    if (!start.waitForFinished(60000) || start.exitCode() != 0)
        throw std::runtime_error("scripts/sftp-server did not start (it needs root)");

    // QFileInfo of the folder gives its parent folder, so known_hosts sits beside the server
    // folder, not inside it.
    const QString knownHosts = QFileInfo(m_dir).absolutePath() + QStringLiteral("/known_hosts");
    writeFile(knownHosts, readLine(m_dir + QStringLiteral("/known_hosts_line")).toUtf8() + '\n');
    m_parameters.host = QStringLiteral("127.0.0.1");
    m_parameters.port = readLine(m_dir + QStringLiteral("/port")).toInt();
    m_parameters.user = readLine(m_dir + QStringLiteral("/user"));
    m_parameters.password = readLine(m_dir + QStringLiteral("/password"));
    m_parameters.knownHostsFile = knownHosts;
}

LoopbackServer::~LoopbackServer() {
    QProcess::execute(serverScript(), {QStringLiteral("stop"), m_dir});
}

QStringList LoopbackServer::openSshArguments(const QString& batchFile) const {
    // -F /dev/null keeps the user's own ssh configuration out. StrictHostKeyChecking with the
    // one-entry known-hosts file refuses any other host key, and BatchMode stops sftp from
    // prompting.
    return {QStringLiteral("-q"),
            QStringLiteral("-F"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-b"),
            batchFile,
            QStringLiteral("-i"),
            m_dir + QStringLiteral("/client_key"),
            QStringLiteral("-o"),
            QStringLiteral("StrictHostKeyChecking=yes"),
            QStringLiteral("-o"),
            QStringLiteral("UserKnownHostsFile=") + m_parameters.knownHostsFile,
            QStringLiteral("-o"),
            QStringLiteral("BatchMode=yes"),
            QStringLiteral("-P"),
            QString::number(m_parameters.port),
            m_parameters.user + QStringLiteral("@127.0.0.1")};
}

void LoopbackServer::openSsh(const QString& batchFile, const QString& batchCommands) const {
    writeFile(batchFile, batchCommands.toUtf8());
    QProcess sftp;
    sftp.start(QStringLiteral("sftp"), openSshArguments(batchFile));
    // Allows two minutes; the thrown message carries sftp's standard error.
    if (!sftp.waitForFinished(120000) || sftp.exitStatus() != QProcess::NormalExit || sftp.exitCode() != 0)
        throw std::runtime_error("sftp failed: " + sftp.readAllStandardError().toStdString());
}

} // namespace tz::bench
