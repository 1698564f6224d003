#pragma once

#include "platform/sftp/sftperror.h"
#include "platform/sftp/stallwatch.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

struct ssh_session_struct;
struct sftp_session_struct;

namespace tz::sftp {

// Where and as whom to connect. The caller reads its settings; this layer only takes values.
struct ConnectionParameters {
    QString host;
    int port = 22;
    QString user;
    QString password;
    // The server keys trusted so far ("[host]:port type key" lines). A missing file means that no
    // key is trusted yet; it is created when the user confirms one.
    QString knownHostsFile;
    // The longest wait for the server: for connecting, and, once connected, for any sign of progress
    // during an operation (an operation that gets nothing for this long fails with
    // ErrorKind::TimedOut and cuts the connection).
    int timeoutSeconds = 30;
};

// One entry of a server folder.
struct Entry {
    QString name;
    qint64 size = 0;
    QDateTime modified; // UTC, to the second; invalid when the server did not say
    bool isFolder = false;
    bool isLink = false;
};

// A small server file read whole, with what the server said of that same open file.
struct RemoteContents {
    QByteArray data;
    Entry entry;
};

// A server key that the known-hosts file does not hold yet.
struct HostKey {
    QString host;
    int port = 0;
    QString fingerprint; // "SHA256:" and the base64 digest, as OpenSSH shows it
};

// Asked before trusting a server key for the first time; true stores the key and goes on.
using ConfirmHostKey = std::function<bool(const HostKey&)>;

// Called after each block with the bytes done and the file's size; returning false cancels.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// One SSH connection with its SFTP channel, through libssh. Paths on the server are '/'-separated,
// relative to the account's start folder or absolute. Downloads and uploads are whole or nothing:
// the target (local or remote) changes only once the complete file has arrived, and a failure, a
// cancel or a server that stops answering leaves the previous file as it was. Every failure throws
// SftpError.
//
// A session is confined to one thread: create and use it from any one thread at a time (see
// BackgroundSession for use from a window).
class Session {
public:
    explicit Session(ConnectionParameters parameters, ConfirmHostKey confirmHostKey = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const ConnectionParameters& parameters() const { return m_parameters; }

    // Connects, checks the server's key against the known-hosts file and logs in. Does nothing
    // when still connected; a connection that the server has closed meanwhile is opened again. A changed or
    // unconfirmed key is refused before the password is sent.
    void connect();
    void disconnect();
    bool isConnected() const;

    // Cuts the connection from any thread, so that an operation waiting on a server that no
    // longer answers fails at once with ErrorKind::Cancelled, and so does a connect() under way. The
    // session reconnects on connect().
    void abort();
    // A flag that another thread sets to cancel: a connect() under way, or about to start, then fails
    // with ErrorKind::Cancelled within a few hundredths of a second, whatever the server does. It
    // must outlive the session; null: none.
    void setCancelFlag(const std::atomic<bool>* flag) { m_cancelFlag = flag; }
    // connect() is opening a connection (until it has logged in, or failed).
    bool isConnecting() const { return m_connecting; }

    // The folder's entries in server order, without "." and "..".
    QList<Entry> listFolder(const QString& path);
    // The server's absolute form of an existing `path` ("." gives the account's start folder).
    QString absolutePath(const QString& path);
    // The entry at `path` (links followed), or nullopt when there is nothing there.
    std::optional<Entry> stat(const QString& path);
    // Creates one folder (the parent must exist). Returns false when a folder of that name
    // already existed; throws when a file has that name.
    bool makeFolder(const QString& path);

    // Fetches `remote` into `localPath`, replacing it. The data goes to a temporary file beside
    // it (readable by the user only) that is renamed into place once every byte arrived. A file
    // missing on the server throws NotFound and leaves no local file.
    void download(const QString& remote, const QString& localPath, const Progress& progress = {});
    // Sends `localPath` to `remote`, replacing it. The data goes to "<name>.<random>.part" beside
    // it, which replaces the old file only once complete and synced.
    void upload(const QString& localPath, const QString& remote, const Progress& progress = {});

    void remove(const QString& remote);
    // Renames `from` to `to`, replacing `to` where the server allows it (OpenSSH does).
    void rename(const QString& from, const QString& to);

    // Creates `remote` holding `contents` only when nothing has that name yet (an exclusive create,
    // which the server decides in one step): false, changing nothing, when something has. When the
    // writing fails after the file was made, the file is removed where the connection still allows.
    bool createExclusive(const QString& remote, const QByteArray& contents);
    // Reads a small file whole, with the attributes of the same open file (so the two never describe
    // different files); nullopt when there is nothing of that name. Throws when it is a folder or holds
    // more than `limit` bytes.
    std::optional<RemoteContents> readSmallFile(const QString& remote, qint64 limit);

private:
    bool stillConnected();
    void openConnection();
    void connectSocket();
    bool stopRequested() const;
    SftpError cancelledConnecting() const;
    void watchSocket();
    StallWatch::Scope watch();
    void cutStalledConnection();
    std::optional<SftpError> interruption(const QString& what) const;
    void checkHostKey();
    void storeHostKey();
    [[noreturn]] void fail(const QString& what, bool isFolder = false) const;
    [[noreturn]] void failWith(int status, const QString& what, bool isFolder = false) const;
    void requireConnection() const;
    QString address() const;
    void replaceRemote(const QString& temporary, const QString& remote);
    bool posixRename(const QByteArray& from, const QByteArray& to, int& status);

    ConnectionParameters m_parameters;
    ConfirmHostKey m_confirmHostKey;
    std::mutex m_socketMutex; // guards m_socket against abort() from another thread
    int m_socket = -1;
    std::atomic<bool> m_aborted = false;
    std::atomic<bool> m_stalled = false;
    std::atomic<bool> m_connecting = false;
    const std::atomic<bool>* m_cancelFlag = nullptr;
    ssh_session_struct* m_ssh = nullptr;
    sftp_session_struct* m_sftp = nullptr;
    // Last: its thread, which cuts the socket, ends before the members above go.
    StallWatch m_stallWatch{[this] { cutStalledConnection(); }};
};

} // namespace tz::sftp

Q_DECLARE_METATYPE(tz::sftp::Entry)
Q_DECLARE_METATYPE(tz::sftp::HostKey)
