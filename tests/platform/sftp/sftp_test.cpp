/*
 * Tests run Session, which makes SFTP calls that block until they end, and BackgroundSession,
 * which runs those calls elsewhere and reports through signals, against the shared test server
 * reached through sftpServer(). SftpTest gives every test its own folder in the served tree and a
 * local temporary folder. Tests act through remote() and check what each side really holds through
 * onServer() and local(). The server's connections are shared state that tests kill, freeze and
 * thaw, so tests that freeze them undo it with scope guards. expectError, withHangGuard and
 * waitFor bound every wait, so a missing error, time-out or signal fails a test instead of hanging
 * it.
 */
#include "platform/sftp/backgroundsession.h"
#include "platform/sftp/session.h"
#include "support/sftpserver.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tz::sftp;
using tz::test::sftpServer;

namespace {

// The same seed always gives the same bytes, each drawn from 0 to 255; tests pass distinct seeds
// so that an old and a new file never match by chance.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// A failing ASSERT inside this void helper returns only from the helper; the calling test runs on,
// and its later comparisons show the damage.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size());
}

// A file that cannot be opened reads as "<missing>", which differs from any expected contents,
// including the empty QByteArray an empty download must give.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden and system entries are included so a dot-named leftover would show in the list; sorting
// by name lets tests compare with a fixed QStringList.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Access and modification times are both set to whole seconds, so listed times can be compared for
// exact equality; AT_SYMLINK_NOFOLLOW would set a link's own times rather than its target's.
void setModified(const QString& path, const QDateTime& when) {
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Runs `call`, expecting an SftpError of `kind`; returns it for further checks.
template <typename Call> SftpError expectError(ErrorKind kind, Call call) {
    // A wrong kind is only an EXPECT, so the caught error is still returned for message checks.
    // When call returns without throwing, the test is marked failed and a Protocol error built
    // from {} is returned, so callers still get a value to inspect.
    try {
        call();
    } catch (const SftpError& error) {
        EXPECT_EQ(error.kind(), kind)
            << error.message().toStdString() << " / " << error.detail().toStdString();
        return error;
    }
    ADD_FAILURE() << "no SftpError thrown";
    return SftpError(ErrorKind::Protocol, {});
}

// Every test works in a folder of its own in the served tree, and in a local temporary folder.
class SftpTest : public ::testing::Test {
protected:
    // '/' becomes '_' so the test name makes a single folder name; anything an earlier run left
    // there is removed and the folder made afresh. known_hosts gets the server's own line, so by
    // default a connection trusts the server; tests that need an unknown key must point
    // m_knownHosts elsewhere before their first parameters() call, since that is where the path is
    // read.
    void SetUp() override {
        ASSERT_TRUE(m_local.isValid());
        QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        m_remoteFolder = QStringLiteral("./caso_") + name;
        m_serverFolder = sftpServer().treePath(m_remoteFolder);
        QDir(m_serverFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_serverFolder));
        sftpServer().giveToAccount(m_serverFolder);

        m_knownHosts = local(QStringLiteral("claves/known_hosts"));
        QDir().mkpath(QFileInfo(m_knownHosts).absolutePath());
        writeFile(m_knownHosts, sftpServer().knownHostsLine.toUtf8() + '\n');
    }

    // Settings that reach the test server with a ten-second longest wait; tests copy them and
    // change port, password or timeout for their cases.
    ConnectionParameters parameters() const {
        ConnectionParameters p;
        p.host = sftpServer().host;
        p.port = sftpServer().port;
        p.user = sftpServer().user;
        p.password = sftpServer().password;
        p.knownHostsFile = m_knownHosts;
        p.timeoutSeconds = 10;
        return p;
    }

    // local() names a file in the local temporary folder, remote() a name as the session addresses
    // it, and onServer() that remote file in the server's tree on disk, so tests check the
    // server's side without going through the session.
    QString local(const QString& name) const { return m_local.filePath(name); }
    QString remote(const QString& name) const { return m_remoteFolder + QLatin1Char('/') + name; }
    QString onServer(const QString& name) const { return m_serverFolder + QLatin1Char('/') + name; }

    // Each file placed on the server also goes through giveToAccount, as SetUp does for the
    // folder.
    void putOnServer(const QString& name, const QByteArray& contents) {
        writeFile(onServer(name), contents);
        sftpServer().giveToAccount(onServer(name));
    }

    // Removed with its contents when the fixture is destroyed; namesIn(m_local.path()) always
    // shows the "claves" folder SetUp makes for known_hosts as well.
    QTemporaryDir m_local;
    QString m_remoteFolder;
    QString m_serverFolder;
    QString m_knownHosts;
};

// A file, an empty file, a folder and a relative link to notas.dbf get fixed UTC times; the
// listing and stat() must then give back the exact sizes, times, kinds and link state.
TEST_F(SftpTest, ListsFolderWithSizesFullTimesAndKinds) {
    putOnServer(QStringLiteral("notas.dbf"), QByteArray(1234, 'n'));
    putOnServer(QStringLiteral("vacío.txt"), {});
    ASSERT_TRUE(QDir().mkdir(onServer(QStringLiteral("ENV"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("notas.dbf"), onServer(QStringLiteral("enlace"))));
    const QDateTime notasTime(QDate(2023, 5, 17), QTime(10, 20, 30), Qt::UTC);
    const QDateTime emptyTime(QDate(2021, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QDateTime folderTime(QDate(2019, 12, 31), QTime(23, 59, 59), Qt::UTC);
    setModified(onServer(QStringLiteral("notas.dbf")), notasTime);
    setModified(onServer(QStringLiteral("vacío.txt")), emptyTime);
    setModified(onServer(QStringLiteral("ENV")), folderTime);

    Session session(parameters());
    session.connect();
    ASSERT_TRUE(session.isConnected());
    // QMap keeps its keys sorted, so keys() can be compared with a fixed list: "ENV" comes before
    // "enlace" because 'E' (0x45) sorts before 'e' (0x65).
    QMap<QString, Entry> byName;
    for (const Entry& entry : session.listFolder(m_remoteFolder))
        byName.insert(entry.name, entry);

    // Exactly these four names: nothing else, such as "." or "..", may appear in the listing.
    ASSERT_EQ(byName.keys(), (QStringList{QStringLiteral("ENV"), QStringLiteral("enlace"),
                                          QStringLiteral("notas.dbf"), QStringLiteral("vacío.txt")}));
    const Entry& notas = byName[QStringLiteral("notas.dbf")];
    EXPECT_EQ(notas.size, 1234);
    EXPECT_EQ(notas.modified, notasTime);
    EXPECT_EQ(notas.modified.timeSpec(), Qt::UTC);
    EXPECT_FALSE(notas.isFolder);
    EXPECT_FALSE(notas.isLink);
    EXPECT_EQ(byName[QStringLiteral("vacío.txt")].size, 0);
    EXPECT_EQ(byName[QStringLiteral("vacío.txt")].modified, emptyTime);
    EXPECT_TRUE(byName[QStringLiteral("ENV")].isFolder);
    EXPECT_EQ(byName[QStringLiteral("ENV")].modified, folderTime);
    // The listing reports the link itself, not a folder; stat() below follows it and gets its
    // target's 1234 bytes.
    EXPECT_TRUE(byName[QStringLiteral("enlace")].isLink);
    EXPECT_FALSE(byName[QStringLiteral("enlace")].isFolder);

    EXPECT_EQ(session.stat(remote(QStringLiteral("notas.dbf")))->modified, notasTime);
    EXPECT_TRUE(session.stat(remote(QStringLiteral("ENV")))->isFolder);
    EXPECT_EQ(session.stat(remote(QStringLiteral("enlace")))->size, 1234); // links are followed
    // A missing file and a file under a missing folder both give an empty optional rather than an
    // error, while listFolder on a missing folder throws NotFound naming it.
    EXPECT_FALSE(session.stat(remote(QStringLiteral("falta.dbf"))).has_value());
    EXPECT_FALSE(session.stat(remote(QStringLiteral("falta/notas.dbf"))).has_value());

    const SftpError missing =
        expectError(ErrorKind::NotFound, [&] { session.listFolder(remote(QStringLiteral("NOEXISTE"))); });
    EXPECT_TRUE(missing.message().contains(QStringLiteral("NOEXISTE"))) << missing.message().toStdString();
}

// makeFolder returns true when it made the folder and false when it was already there; a missing
// parent is NotFound, and a file in the way is Protocol and keeps its contents.
TEST_F(SftpTest, MakesFoldersOnce) {
    putOnServer(QStringLiteral("notas.dbf"), "x");
    Session session(parameters());
    session.connect();

    EXPECT_TRUE(session.makeFolder(remote(QStringLiteral("areas"))));
    EXPECT_TRUE(QFileInfo(onServer(QStringLiteral("areas"))).isDir());
    EXPECT_FALSE(session.makeFolder(remote(QStringLiteral("areas"))));
    EXPECT_TRUE(session.makeFolder(remote(QStringLiteral("areas/LCL"))));

    expectError(ErrorKind::NotFound, [&] { session.makeFolder(remote(QStringLiteral("falta/LCL"))); });
    expectError(ErrorKind::Protocol, [&] { session.makeFolder(remote(QStringLiteral("notas.dbf"))); });
    EXPECT_EQ(readFile(onServer(QStringLiteral("notas.dbf"))), "x");
}

// Each way of being refused must be told apart by kind and must name what was refused, so a user
// can tell a bad password from a server that is not there.
TEST_F(SftpTest, RefusedConnectionsSayWhy) {
    // One parameter is changed from the working set; the message must contain named, such as the
    // refused user or the address nothing listens on.
    struct Case {
        const char* name;
        std::function<void(ConnectionParameters&)> change;
        ErrorKind kind;
        QString named; // what the message must name
    };
    const int port = tz::test::closedPort();
    const Case cases[] = {
        {"wrong password", [](ConnectionParameters& p) { p.password += QStringLiteral("x"); },
         ErrorKind::AuthRefused, sftpServer().user},
        {"unknown user", [](ConnectionParameters& p) { p.user = QStringLiteral("nadie"); },
         ErrorKind::AuthRefused, QStringLiteral("nadie")},
        {"nothing listening", [port](ConnectionParameters& p) { p.port = port; }, ErrorKind::NoRoute,
         QStringLiteral("127.0.0.1:%1").arg(port)},
    };
    // Each case builds a fresh session, so one failure cannot carry into the next, and each must
    // leave isConnected() false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionParameters p = parameters();
        c.change(p);
        Session session(p);
        const SftpError error = expectError(c.kind, [&] { session.connect(); });
        EXPECT_TRUE(error.message().contains(c.named)) << error.message().toStdString();
        EXPECT_FALSE(session.isConnected());
    }
}

// A server that never answers the connection (it drops it, or accepts it and says nothing) keeps a
// connect() waiting until the longest wait, not longer, and a cancel (the session's flag, or abort()
// from another thread) stops it at once, told as cancelled. The bounds are loose: they only tell a
// prompt stop from the longest wait of 30 seconds.
TEST_F(SftpTest, AConnectionTheServerNeverAnswersEndsAtTheLongestWaitOrAtOnceOnCancel) {
    using Kind = tz::test::SilentPort::Kind;
    // Both silent behaviours are tried: a port that drops the connection and one that accepts it
    // and sends nothing.
    for (const Kind kind : {Kind::Drops, Kind::Accepts}) {
        SCOPED_TRACE(kind == Kind::Drops ? "drops" : "accepts and never answers");
        const tz::test::SilentPort silent(kind);
        ConnectionParameters p = parameters();
        p.port = silent.port();

        // The longest wait, made short here, still ends it as no connection.
        p.timeoutSeconds = 1;
        {
            Session session(p);
            QElapsedTimer waited;
            waited.start();
            const SftpError error = expectError(ErrorKind::NoRoute, [&] { session.connect(); });
            EXPECT_GE(waited.elapsed(), 900);
            EXPECT_LT(waited.elapsed(), 10000);
            EXPECT_TRUE(error.message().contains(QStringLiteral("127.0.0.1:%1").arg(p.port)));
        }

        // The longest wait goes up to 30 seconds, so an end within 5 seconds below can only come
        // from the cancel.
        p.timeoutSeconds = 30;
        const struct {
            const char* how;
            std::function<void(Session&, std::atomic<bool>&)> cancel;
        } cancels[] = {
            {"flag", [](Session&, std::atomic<bool>& flag) { flag = true; }},
            {"abort", [](Session& session, std::atomic<bool>&) { session.abort(); }},
        };
        for (const auto& c : cancels) {
            SCOPED_TRACE(c.how);
            std::atomic<bool> flag = false;
            Session session(p);
            session.setCancelFlag(&flag);
            QElapsedTimer sinceCancel;
            // The canceller polls every 5 ms until isConnecting() is true, giving up after 20 s,
            // then waits 300 ms more, so the cancel lands inside the connection attempt and not
            // before it.
            std::thread canceller([&] {
                // Well into the connection, however long a loaded machine takes to start it.
                QElapsedTimer starting;
                starting.start();
                while (!session.isConnecting() && starting.elapsed() < 20000)
                    QThread::msleep(5);
                QThread::msleep(300);
                EXPECT_TRUE(session.isConnecting());
                // sinceCancel is started on the canceller thread and read only after join(), which
                // orders the two accesses.
                sinceCancel.start();
                c.cancel(session, flag);
            });
            const SftpError error = expectError(ErrorKind::Cancelled, [&] { session.connect(); });
            canceller.join();
            // 5 seconds against the 30-second longest wait tells an immediate stop from a wait
            // that ran out.
            EXPECT_LT(sinceCancel.elapsed(), 5000) << "the cancel waited for the server";
            EXPECT_EQ(error.message(), QStringLiteral("Se ha cancelado la operación."));
            EXPECT_FALSE(session.isConnecting());
            EXPECT_FALSE(session.isConnected());
        }
        // Cancelled before it starts: it does not start.
        std::atomic<bool> flag = true;
        // A flag already set before connect() must end it as Cancelled at once, well inside the
        // 5-second bound, without waiting on the silent port.
        Session session(p);
        session.setCancelFlag(&flag);
        QElapsedTimer waited;
        waited.start();
        expectError(ErrorKind::Cancelled, [&] { session.connect(); });
        EXPECT_LT(waited.elapsed(), 5000);
    }
    // The session still connects to a server that answers.
    Session session(parameters());
    // An unset cancel flag must not stop a connection to a server that answers.
    std::atomic<bool> flag = false;
    session.setCancelFlag(&flag);
    session.connect();
    EXPECT_TRUE(session.isConnected());
}

// The server's name is looked up before connecting; a name server that never answers (here one on
// 127.0.0.77 that takes the questions and says nothing, set as the system's in a mount namespace of
// the connecting process) held that lookup, and the cancel, for tens of seconds. Now a cancel ends the
// wait at once and the longest wait bounds it. A name that is found still leads to the server.
TEST_F(SftpTest, ANameServerThatNeverAnswersHoldsNeitherACancelNorTheLongestWait) {
    // A UDP socket on port 53 of the address the mounted resolv.conf names; nothing ever reads it,
    // so every lookup sent there goes unanswered.
    const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(0x7f00004d); // 127.0.0.77
    // Port 53 is below 1024 and binding it normally needs privileges; without them the test is
    // skipped.
    if (::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        GTEST_SKIP() << "cannot take 127.0.0.77:53 for the silent name server: " << std::strerror(errno);
    // The resolv.conf to mount over the system's one lives in the local temporary folder and is
    // removed with it.
    const QString resolvConf = local(QStringLiteral("resolv.conf"));
    {
        QFile file(resolvConf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("nameserver 127.0.0.77\n");
    }
    // connectOnce runs test_sftp_connect_once in a new mount namespace: sh binds "$0", the
    // resolv.conf path, over /etc/resolv.conf and then execs the remaining arguments, so only that
    // process looks names up through the silent server. Its stdout and stderr are joined and
    // trimmed, giving either its one printed line or the errors of unshare or mount.
    const auto connectOnce = [&](const QString& host, int port, int longestWait, int cancelAfterMs) {
        QProcess process;
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount --bind \"$0\" /etc/resolv.conf && exec \"$@\""), resolvConf,
                       QStringLiteral(TZ_CONNECT_ONCE), host, QString::number(port),
                       QString::number(longestWait), QString::number(cancelAfterMs)});
        // Sixty seconds is well above the 30-second longest wait the helper gets here.
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    };
    const QString probe = connectOnce(QStringLiteral("127.0.0.1"), 1, 1, -1);
    if (probe.contains(QStringLiteral("unshare")) || probe.contains(QStringLiteral("mount")))
        GTEST_SKIP() << "no mount namespace for the test here: " << probe.toStdString();

    // A name under the reserved .invalid domain never exists, so its lookup can only wait on the
    // silent name server.
    const QString silentName = QStringLiteral("servidor.tizanova.invalid");
    const struct {
        const char* name;
        int longestWait;
        int cancelAfterMs;
        ErrorKind kind;
        // The earliest time the helper may print: its timer starts before the cancel's sleep, so a
        // cancel after 300 ms prints at least 300, and a one-second wait prints at least 900.
        qint64 atLeastMs;
    } cases[] = {
        {"cancelled while looking up", 30, 300, ErrorKind::Cancelled, 300},
        {"the longest wait", 1, -1, ErrorKind::NoRoute, 900},
    };
    // The helper prints "<ms> <kind> <message>": words[0] is the time and words[1] the ErrorKind
    // number, and each case must end under 4 seconds rather than wait on the name server.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString said = connectOnce(silentName, sftpServer().port, c.longestWait, c.cancelAfterMs);
        const QStringList words = said.split(u' ');
        ASSERT_GE(words.size(), 2) << said.toStdString();
        EXPECT_EQ(words[1], QString::number(int(c.kind))) << said.toStdString();
        EXPECT_GE(words[0].toLongLong(), c.atLeastMs) << said.toStdString();
        EXPECT_LT(words[0].toLongLong(), 4000) << "waited for the name server: " << said.toStdString();
    }

    // A name the system finds (the hosts file) reaches the server: its key is asked about, as for a
    // server not known under that name yet.
    const QString found = connectOnce(QStringLiteral("localhost"), sftpServer().port, 30, -1);
    // The helper's known_hosts is /dev/null, so a server reached under "localhost" is always
    // unknown; HostKeyUnknown as the second word shows the name was found and the server reached.
    EXPECT_TRUE(found.section(u' ', 1, 1) == QString::number(int(ErrorKind::HostKeyUnknown)))
        << found.toStdString();
}

// The confirmation callback is asked once, with host, port and fingerprint, and refuses; the
// connect then fails as HostKeyUnknown naming the fingerprint and must not store the key. A
// session with no callback refuses in the same way.
TEST_F(SftpTest, UnknownHostKeyIsNotTrustedWithoutConfirmation) {
    m_knownHosts = local(QStringLiteral("nueva/known_hosts")); // neither file nor folder exist yet
    QList<HostKey> asked;
    Session refusing(parameters(), [&](const HostKey& key) {
        asked.append(key);
        return false;
    });
    const SftpError error = expectError(ErrorKind::HostKeyUnknown, [&] { refusing.connect(); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(asked[0].port, sftpServer().port);
    EXPECT_EQ(asked[0].fingerprint, sftpServer().hostKeyFingerprint());
    EXPECT_TRUE(error.message().contains(asked[0].fingerprint));
    // A refusal must not create the known_hosts file.
    EXPECT_FALSE(QFileInfo::exists(m_knownHosts));

    Session withoutQuestion(parameters());
    expectError(ErrorKind::HostKeyUnknown, [&] { withoutQuestion.connect(); });
    EXPECT_FALSE(QFileInfo::exists(m_knownHosts));
}

// A confirmed key is written to a new known_hosts, in folders made for it, and a second session
// trusts it without asking again.
TEST_F(SftpTest, ConfirmedHostKeyIsStoredAndTrustedNextTime) {
    m_knownHosts = local(QStringLiteral("nueva/claves/known_hosts"));
    int questions = 0;
    const auto confirm = [&](const HostKey&) {
        ++questions;
        return true;
    };
    {
        // The file and the folders made for it are the user's alone, whatever the umask.
        const mode_t oldMask = ::umask(0);
        // With umask 0 nothing is masked off, so the 0600 and 0700 modes checked below come from
        // the session itself; the guard restores the mask after `first` is destroyed, being
        // declared before it.
        const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        Session first(parameters(), confirm);
        first.connect();
        EXPECT_TRUE(first.isConnected());
    }
    // The callback ran once, and the stored line equals the server's own known_hosts line.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(QString::fromUtf8(readFile(m_knownHosts)).trimmed(), sftpServer().knownHostsLine);
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // Only the permission, setuid, setgid and sticky bits of st_mode are kept, dropping the
        // file-type bits.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(m_knownHosts), 0600u);
    EXPECT_EQ(modeOf(local(QStringLiteral("nueva/claves"))), 0700u);
    EXPECT_EQ(modeOf(local(QStringLiteral("nueva"))), 0700u);

    // The second session finds the key in the stored file, connects, lists the still-empty test
    // folder and asks nothing.
    Session second(parameters(), confirm);
    second.connect();
    EXPECT_TRUE(second.listFolder(m_remoteFolder).isEmpty());
    EXPECT_EQ(questions, 1);
}

// A known_hosts that holds some other key for this server must refuse the connection without
// asking, leave the file as it was, and keep any transfer from happening.
TEST_F(SftpTest, ChangedHostKeyIsRefusedAndNothingMoves) {
    putOnServer(QStringLiteral("notas.dbf"), "secreto");
    // Both cases must count as a changed key, never as an unknown one that the callback could
    // accept.
    for (const char* type : {"ed25519", "ecdsa"}) { // the same type with another key; only another type known
        SCOPED_TRACE(type);
        const QString keyFile = local(QStringLiteral("otra_%1").arg(QLatin1String(type)));
        // -N with an empty argument gives no passphrase and -q silences output; each type writes
        // its own file, so ssh-keygen never finds one there to overwrite.
        ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                                    {QStringLiteral("-q"), QStringLiteral("-t"), QLatin1String(type),
                                     QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyFile}),
                  0);
        // A .pub line is "type key comment"; only type and key are kept for the known_hosts line.
        const QByteArray publicKey =
            readFile(keyFile + QStringLiteral(".pub")).split(' ').mid(0, 2).join(' ');
        // A server on a port other than 22 is written as "[host]:port" in known_hosts, so the line
        // applies to this server's address.
        const QByteArray knownHosts =
            QStringLiteral("[127.0.0.1]:%1 ").arg(sftpServer().port).toUtf8() + publicKey + '\n';
        writeFile(m_knownHosts, knownHosts);

        bool asked = false;
        // `asked = true` both records the question and returns true, so a question wrongly asked
        // would also accept the key.
        Session session(parameters(), [&](const HostKey&) { return asked = true; });
        const SftpError error = expectError(ErrorKind::HostKeyChanged, [&] { session.connect(); });
        EXPECT_TRUE(error.message().contains(QStringLiteral("no coincide"))) << error.message().toStdString();
        EXPECT_FALSE(asked);
        EXPECT_FALSE(session.isConnected());
        // The refusal must not rewrite known_hosts.
        EXPECT_EQ(readFile(m_knownHosts), knownHosts);

        // The refused session is not connected, so a download fails as ConnectionLost and creates
        // no local file.
        expectError(ErrorKind::ConnectionLost, [&] {
            session.download(remote(QStringLiteral("notas.dbf")), local(QStringLiteral("notas.dbf")));
        });
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("notas.dbf"))));
    }
}

// Files of several mebibytes go up and come down intact, with progress that only moves forward and
// ends at the full size; an overwrite leaves one name, and an empty file survives both ways.
TEST_F(SftpTest, UploadAndDownloadRoundTripWithProgress) {
    // Random contents a few bytes past whole mebibytes, so a transfer that dropped or repeated any
    // part would not compare equal.
    const QByteArray first = randomBytes(3 * 1024 * 1024 + 123, 1);
    const QByteArray second = randomBytes(2 * 1024 * 1024 + 7, 2);
    writeFile(local(QStringLiteral("primero.bin")), first);
    writeFile(local(QStringLiteral("segundo.bin")), second);

    Session session(parameters());
    session.connect();
    QList<QPair<qint64, qint64>> steps;
    // Records each (done, total) and returns true, letting the transfer go on.
    const Progress record = [&](qint64 done, qint64 total) {
        steps.append({done, total});
        return true;
    };

    session.upload(local(QStringLiteral("primero.bin")), remote(QStringLiteral("grande.bin")), record);
    EXPECT_EQ(readFile(onServer(QStringLiteral("grande.bin"))), first);
    // More than two steps show progress came during the transfer, not only at start and end.
    ASSERT_GT(steps.size(), 2);
    EXPECT_EQ(steps.last(), qMakePair(qint64(first.size()), qint64(first.size())));
    // Pairs compare by done first and total is fixed, so sorted means done never went back: (1, 5)
    // then (3, 5) passes, (3, 5) then (1, 5) fails.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));

    // Over the existing file: replaced whole, and no temporary name stays behind.
    session.upload(local(QStringLiteral("segundo.bin")), remote(QStringLiteral("grande.bin")));
    EXPECT_EQ(readFile(onServer(QStringLiteral("grande.bin"))), second);
    // Only grande.bin may remain, so no name the upload wrote through is left behind.
    EXPECT_EQ(namesIn(m_serverFolder), QStringList{QStringLiteral("grande.bin")});

    // The server's mode bits are not copied: a download is readable by the user only.
    ASSERT_EQ(::chmod(QFile::encodeName(onServer(QStringLiteral("grande.bin"))).constData(), 0777), 0);
    steps.clear();
    // A local file already there must be replaced whole by the download.
    writeFile(local(QStringLiteral("bajado.bin")), "viejo");
    session.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("bajado.bin")), record);
    EXPECT_EQ(readFile(local(QStringLiteral("bajado.bin"))), second);
    ASSERT_GT(steps.size(), 2);
    EXPECT_EQ(steps.last(), qMakePair(qint64(second.size()), qint64(second.size())));
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(local(QStringLiteral("bajado.bin"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // An empty file both ways.
    writeFile(local(QStringLiteral("vacio")), {});
    // A zero-byte file must go up and come back as an empty file, which readFile tells apart from
    // a missing one.
    session.upload(local(QStringLiteral("vacio")), remote(QStringLiteral("vacio")));
    session.download(remote(QStringLiteral("vacio")), local(QStringLiteral("vacio2")));
    EXPECT_EQ(readFile(local(QStringLiteral("vacio2"))), QByteArray());
}

// A missing source, a missing target folder or a missing file to remove must each give NotFound,
// touch no local file of that name, create none, and leave the session connected.
TEST_F(SftpTest, MissingFilesAreNotFoundAndTouchNothing) {
    writeFile(local(QStringLiteral("notas.dbf")), "viejo");
    Session session(parameters());
    session.connect();

    // The message names the file that is not on the server.
    const SftpError error = expectError(ErrorKind::NotFound, [&] {
        session.download(remote(QStringLiteral("notas.dbf")), local(QStringLiteral("notas.dbf")));
    });
    EXPECT_TRUE(error.message().contains(QStringLiteral("notas.dbf no está en el servidor")))
        << error.message().toStdString();
    expectError(ErrorKind::NotFound, [&] {
        session.download(remote(QStringLiteral("notas.dbf")), local(QStringLiteral("nuevo.dbf")));
    });
    EXPECT_EQ(readFile(local(QStringLiteral("notas.dbf"))), "viejo");
    // Only SetUp's "claves" folder and the original notas.dbf: the failed download to nuevo.dbf
    // made nothing.
    EXPECT_EQ(namesIn(m_local.path()), (QStringList{QStringLiteral("claves"), QStringLiteral("notas.dbf")}));

    // A folder of that name is not the file.
    ASSERT_TRUE(QDir().mkdir(onServer(QStringLiteral("notas.dbf"))));
    expectError(ErrorKind::NotFound, [&] {
        session.download(remote(QStringLiteral("notas.dbf")), local(QStringLiteral("notas.dbf")));
    });
    EXPECT_EQ(readFile(local(QStringLiteral("notas.dbf"))), "viejo");

    // Uploading a local file that does not exist, uploading into a remote folder that does not
    // exist, and removing a missing remote file all give NotFound.
    expectError(ErrorKind::NotFound,
                [&] { session.upload(local(QStringLiteral("falta.dbf")), remote(QStringLiteral("x"))); });
    expectError(ErrorKind::NotFound, [&] {
        session.upload(local(QStringLiteral("notas.dbf")), remote(QStringLiteral("falta/notas.dbf")));
    });
    expectError(ErrorKind::NotFound, [&] { session.remove(remote(QStringLiteral("falta.dbf"))); });
    EXPECT_TRUE(session.isConnected());
}

// createExclusive makes a name only if nothing has it, and readSmallFile reads a file back whole
// within a size limit.
TEST_F(SftpTest, AnExclusiveCreateSucceedsOnceAndSmallFilesReadBackWhole) {
    Session session(parameters());
    session.connect();
    const QString lock = remote(QStringLiteral("notas.csv.lock"));
    // The first exclusive create makes the file with its contents; a second under the same name
    // returns false and leaves "uno" in place, and a folder of that name also counts as taken.
    EXPECT_TRUE(session.createExclusive(lock, "uno"));
    EXPECT_FALSE(session.createExclusive(lock, "dos"));
    EXPECT_EQ(readFile(onServer(QStringLiteral("notas.csv.lock"))), "uno");
    ASSERT_TRUE(QDir().mkdir(onServer(QStringLiteral("carpeta"))));
    EXPECT_FALSE(session.createExclusive(remote(QStringLiteral("carpeta")), "x")) << "a folder has the name";
    // Unlike a name already taken, a missing folder is an error, NotFound.
    expectError(ErrorKind::NotFound,
                [&] { session.createExclusive(remote(QStringLiteral("falta/notas.csv.lock")), "x"); });

    // The contents come back with the file's entry; the 16-byte limit is above the 3 bytes
    // written.
    const std::optional<RemoteContents> read = session.readSmallFile(lock, 16);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data, "uno");
    EXPECT_EQ(read->entry.name, QStringLiteral("notas.csv.lock"));
    EXPECT_EQ(read->entry.size, 3);
    EXPECT_EQ(read->entry.modified.toSecsSinceEpoch(),
              QFileInfo(onServer(QStringLiteral("notas.csv.lock"))).lastModified().toSecsSinceEpoch());
    // A missing file gives an empty optional, while a file over the limit (3 bytes against 2) or a
    // folder throws Protocol.
    EXPECT_FALSE(session.readSmallFile(remote(QStringLiteral("falta.lock")), 16));
    expectError(ErrorKind::Protocol, [&] { session.readSmallFile(lock, 2); });
    expectError(ErrorKind::Protocol, [&] { session.readSmallFile(remote(QStringLiteral("carpeta")), 16); });

    // Larger than one block each way.
    const QByteArray big = randomBytes(300 * 1024, 7);
    // 300 KiB read with a limit of exactly its size, 307200 bytes, must come back whole: a file as
    // large as the limit is accepted.
    ASSERT_TRUE(session.createExclusive(remote(QStringLiteral("grande")), big));
    EXPECT_EQ(session.readSmallFile(remote(QStringLiteral("grande")), big.size())->data, big);

    // Several sessions at once: the server lets exactly one create the name.
    constexpr int kSessions = 4;
    // made is atomic because the racing threads increment it; each thread opens its own session,
    // so the creates really compete at the server.
    std::atomic<int> made = 0;
    std::vector<std::thread> racers;
    for (int i = 0; i < kSessions; ++i)
        racers.emplace_back([&, i] {
            Session own(parameters());
            own.connect();
            if (own.createExclusive(remote(QStringLiteral("carrera.lock")), QByteArray::number(i)))
                ++made;
        });
    for (std::thread& racer : racers)
        racer.join();
    // Exactly one of the four creates must have returned true.
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(session.isConnected());
}

// Cancelling a transfer leaves the files on both sides as they were, with no other name, and the
// session answers later requests correctly.
TEST_F(SftpTest, CancelLeavesThePreviousFilesAndTheSessionUsable) {
    const QByteArray big = randomBytes(4 * 1024 * 1024, 3);
    putOnServer(QStringLiteral("grande.bin"), big);
    putOnServer(QStringLiteral("viejo.bin"), "viejo del servidor");
    writeFile(local(QStringLiteral("grande.bin")), "viejo local");
    writeFile(local(QStringLiteral("nuevo.bin")), big);
    // Returning false from the first progress call cancels the transfer at its start.
    const Progress stopAtOnce = [](qint64, qint64) { return false; };

    Session session(parameters());
    session.connect();
    expectError(ErrorKind::Cancelled, [&] {
        session.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")),
                         stopAtOnce);
    });
    // The cancelled download leaves the old local file and no new name in the folder.
    EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), "viejo local");
    EXPECT_EQ(namesIn(m_local.path()), (QStringList{QStringLiteral("claves"), QStringLiteral("grande.bin"),
                                                    QStringLiteral("nuevo.bin")}));
    // Requests right after a cancel get their own replies, not those of the abandoned reads.
    session.rename(remote(QStringLiteral("viejo.bin")), remote(QStringLiteral("viejo2.bin")));
    // The second rename puts the name back, so the server folder below holds only its two files
    // again.
    session.rename(remote(QStringLiteral("viejo2.bin")), remote(QStringLiteral("viejo.bin")));

    expectError(ErrorKind::Cancelled, [&] {
        session.upload(local(QStringLiteral("nuevo.bin")), remote(QStringLiteral("viejo.bin")), stopAtOnce);
    });
    // The cancelled upload leaves the server's file as it was and no other name beside it.
    EXPECT_EQ(readFile(onServer(QStringLiteral("viejo.bin"))), "viejo del servidor");
    EXPECT_EQ(namesIn(m_serverFolder),
              (QStringList{QStringLiteral("grande.bin"), QStringLiteral("viejo.bin")}));

    // After both cancels the same session lists and downloads as usual.
    EXPECT_EQ(session.listFolder(m_remoteFolder).size(), 2);
    session.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")));
    EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), big);
}

// Losing the connection halfway through an upload or a download must leave the previous file on
// the other side whole, and no other local name.
TEST_F(SftpTest, LostConnectionLeavesThePreviousFilesWhole) {
    const QByteArray big = randomBytes(8 * 1024 * 1024, 4);
    const QByteArray old = randomBytes(1024 * 1024, 5);
    putOnServer(QStringLiteral("grande.bin"), big);
    putOnServer(QStringLiteral("viejo.bin"), old);
    writeFile(local(QStringLiteral("grande.bin")), old);
    writeFile(local(QStringLiteral("nuevo.bin")), big);
    // Kills the server's side of the connection halfway through.
    const auto killHalfway = [] {
        // Each call returns a new callback with its own killed flag starting false, so each
        // transfer kills the connections once, the first time done reaches half; for 8 MiB that is
        // at 4194304 bytes.
        return [killed = false](qint64 done, qint64 total) mutable {
            if (!killed && done >= total / 2) {
                killed = true;
                sftpServer().killConnections();
            }
            return true;
        };
    };

    {
        // Each transfer has a session in its own scope, destroyed before the files are compared.
        Session session(parameters());
        session.connect();
        expectError(ErrorKind::ConnectionLost, [&] {
            session.upload(local(QStringLiteral("nuevo.bin")), remote(QStringLiteral("viejo.bin")),
                           killHalfway());
        });
        // A lost connection must also leave the session not connected.
        EXPECT_FALSE(session.isConnected());
    }
    // The server's viejo.bin still holds its 1 MiB of old bytes.
    EXPECT_EQ(readFile(onServer(QStringLiteral("viejo.bin"))), old);

    {
        Session session(parameters());
        session.connect();
        expectError(ErrorKind::ConnectionLost, [&] {
            session.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")),
                             killHalfway());
        });
    }
    EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), old);
    EXPECT_EQ(namesIn(m_local.path()), (QStringList{QStringLiteral("claves"), QStringLiteral("grande.bin"),
                                                    QStringLiteral("nuevo.bin")}));

    // The server itself goes on: a new session connects and works.
    Session again(parameters());
    // A new session connects after the kills, so the server went on running.
    again.connect();
    again.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")));
    EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), big);
}

// After the server drops an idle connection, connect() on the same session must open it again
// before the download.
TEST_F(SftpTest, AConnectionTheServerClosedMeanwhileIsOpenedAgain) {
    putOnServer(QStringLiteral("notas.csv"), "1;");
    Session session(parameters());
    session.connect();
    ASSERT_EQ(session.listFolder(m_remoteFolder).size(), 1);

    sftpServer().killConnections();
    session.connect();
    session.download(remote(QStringLiteral("notas.csv")), local(QStringLiteral("notas.csv")));
    EXPECT_EQ(readFile(local(QStringLiteral("notas.csv"))), "1;");
}

// An operation blocked on a server that no longer answers ends as Cancelled when abort() is called
// from another thread, leaving the old local file, and the session can connect again.
TEST_F(SftpTest, AbortFreesAnOperationStuckOnASilentServer) {
    const QByteArray big = randomBytes(8 * 1024 * 1024, 8);
    putOnServer(QStringLiteral("grande.bin"), big);
    writeFile(local(QStringLiteral("grande.bin")), "viejo");
    // Killing the connections on exit clears the frozen ones, even if an assertion ends the test
    // early.
    const auto thaw = qScopeGuard([] { sftpServer().killConnections(); });

    Session session(parameters());
    session.connect();
    std::thread aborter;
    // frozen is only set and read inside the progress callback, so the first call at half freezes
    // the server and starts the aborter once.
    bool frozen = false;
    expectError(ErrorKind::Cancelled, [&] {
        session.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")),
                         [&](qint64 done, qint64 total) {
                             if (!frozen && done >= total / 2) {
                                 frozen = true;
                                 sftpServer().freezeConnections();
                                 // The aborter waits 300 ms, so the download is already blocked on
                                 // the frozen server when abort() arrives.
                                 aborter = std::thread([&] {
                                     QThread::msleep(300);
                                     session.abort();
                                 });
                             }
                             return true;
                         });
    });
    aborter.join();
    // The aborted download must leave the old local file and no other local name.
    EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), "viejo");
    EXPECT_EQ(namesIn(m_local.path()), (QStringList{QStringLiteral("claves"), QStringLiteral("grande.bin")}));

    // The same session connects again.
    session.connect();
    // After the abort, the same session's connect() succeeds and the whole file comes down.
    session.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")));
    EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), big);
}

// Runs `call` on `session`; should it still wait after a while, the connection is cut (the call then
// fails as cancelled), so that a missing time-out fails the test instead of hanging it.
template <typename Call> void withHangGuard(Session& session, Call call) {
    // A guard thread waits up to 20 seconds for done under the mutex; if call has not ended by
    // then, it aborts the session.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            session.abort();
    });
    // The scope guard sets done, wakes and joins the guard thread even if call throws, so the
    // thread never outlives the captured locals; wait_for's predicate also catches a wake-up sent
    // before the wait began.
    const auto stopGuard = qScopeGuard([&] {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        guard.join();
    });
    call();
}

// Every operation, whether the server stops answering before it or halfway through it, must end as
// TimedOut after the configured wait, change no file, and let the same session connect again.
TEST_F(SftpTest, AServerThatStopsAnsweringTimesOutAndNothingChanges) {
    const QByteArray big = randomBytes(8 * 1024 * 1024, 10);
    const QByteArray old = "viejo";
    putOnServer(QStringLiteral("grande.bin"), big);
    putOnServer(QStringLiteral("viejo.bin"), old);
    writeFile(local(QStringLiteral("grande.bin")), old);
    writeFile(local(QStringLiteral("nuevo.bin")), big);
    const auto thaw = qScopeGuard([] { sftpServer().thawConnections(); });

    // Only download and upload report progress, so only they can freeze halfway; the others ignore
    // the Progress they are given.
    struct Case {
        const char* operation;
        bool halfway; // the server stops once half the file has passed; otherwise before the call
        std::function<void(Session&, const Progress&)> run;
    };
    const Case cases[] = {
        {"download", true,
         [&](Session& s, const Progress& p) {
             s.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")), p);
         }},
        {"upload", true,
         [&](Session& s, const Progress& p) {
             s.upload(local(QStringLiteral("nuevo.bin")), remote(QStringLiteral("viejo.bin")), p);
         }},
        {"listFolder", false, [&](Session& s, const Progress&) { s.listFolder(m_remoteFolder); }},
        {"stat", false, [&](Session& s, const Progress&) { s.stat(remote(QStringLiteral("viejo.bin"))); }},
        {"createExclusive", false,
         [&](Session& s, const Progress&) { s.createExclusive(remote(QStringLiteral("cerrojo")), "x"); }},
        {"readSmallFile", false,
         [&](Session& s, const Progress&) { s.readSmallFile(remote(QStringLiteral("viejo.bin")), 1 << 24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Short enough for a quick test, long enough that a loaded machine's slow answers are not
        // taken for silence.
        ConnectionParameters p = parameters();
        p.timeoutSeconds = 3;
        Session session(p);
        session.connect();
        bool frozen = false;
        const auto freeze = [&] {
            frozen = true;
            sftpServer().freezeConnections();
        };
        // Cases that are not halfway freeze before the call; frozen lets the progress callback
        // freeze at most once.
        if (!c.halfway)
            freeze();
        const Progress progress = [&](qint64 done, qint64 total) {
            if (!frozen && done >= total / 2)
                freeze();
            return true;
        };
        // The guard's 20 seconds are far above the 3-second wait, so only a missing time-out
        // reaches the abort, which then shows as Cancelled rather than TimedOut.
        withHangGuard(session, [&] {
            const SftpError error = expectError(ErrorKind::TimedOut, [&] { c.run(session, progress); });
            EXPECT_TRUE(error.message().contains(QStringLiteral("ha dejado de responder")))
                << error.message().toStdString();
            // The message states the configured wait of 3 seconds.
            EXPECT_TRUE(error.message().contains(QStringLiteral("3 segundos")))
                << error.message().toStdString();
        });
        // Confirms that the halfway cases really reached half before the time-out.
        EXPECT_TRUE(frozen);
        EXPECT_FALSE(session.isConnected());
        // Thawed here so the checks and the reconnect below meet an answering server; the scope
        // guard repeats it if an assertion ends the test early.
        sftpServer().thawConnections();

        // Neither side's file changed and no other name stayed behind.
        EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), old);
        EXPECT_EQ(readFile(onServer(QStringLiteral("viejo.bin"))), old);
        EXPECT_EQ(namesIn(m_local.path()),
                  (QStringList{QStringLiteral("claves"), QStringLiteral("grande.bin"),
                               QStringLiteral("nuevo.bin")}));

        // The same session connects again once the server answers.
        session.connect();
        EXPECT_TRUE(session.stat(remote(QStringLiteral("viejo.bin"))).has_value());
    }
}

// A download that cannot fit on the local disk fails as DiskFull naming the file, leaves nothing
// there, and keeps the session connected.
TEST_F(SftpTest, FullLocalDiskIsReportedAndLeavesNothing) {
    const QString small = local(QStringLiteral("pequeño"));
    ASSERT_TRUE(QDir().mkpath(small));
    // Mounting a 1 MiB tmpfs needs privileges; without them the test is skipped.
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    // MNT_DETACH unmounts lazily, before the QTemporaryDir removes its folders.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
    // 2 MiB cannot fit in the 1 MiB tmpfs, so the download must run out of space.
    putOnServer(QStringLiteral("grande.bin"), randomBytes(2 * 1024 * 1024, 6));

    Session session(parameters());
    session.connect();
    const SftpError error = expectError(ErrorKind::DiskFull, [&] {
        session.download(remote(QStringLiteral("grande.bin")), small + QStringLiteral("/grande.bin"));
    });
    EXPECT_TRUE(error.message().contains(QStringLiteral("grande.bin"))) << error.message().toStdString();
    // The partial data must be removed from the small disk, and the session stays connected since
    // only the local side failed.
    EXPECT_TRUE(namesIn(small).isEmpty()) << namesIn(small).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(session.isConnected());
}

// Waits for the background session's outcome, with a limit so that a fault fails instead of hanging.
struct Outcome {
    // finished and failed both stay false if no signal came before the 30-second limit, which the
    // tests' ASSERTs then report.
    bool finished = false;
    bool failed = false;
    // kind and message mean something only when failed is true.
    ErrorKind kind = ErrorKind::Protocol;
    QString message;
    // What finished carried, such as the QList<Entry> of a listFolder.
    QVariant result;
};

// Each connection and the timer take the loop as context, so all are dropped when the loop is
// destroyed on return; waitFor can thus be called again on the same background without earlier
// lambdas writing into an outcome that no longer exists.
Outcome waitFor(BackgroundSession& background) {
    Outcome outcome;
    QEventLoop loop;
    QObject::connect(&background, &BackgroundSession::finished, &loop, [&](const QVariant& result) {
        outcome.finished = true;
        outcome.result = result;
        loop.quit();
    });
    QObject::connect(&background, &BackgroundSession::failed, &loop,
                     [&](ErrorKind kind, const QString& message) {
                         outcome.failed = true;
                         outcome.kind = kind;
                         outcome.message = message;
                         loop.quit();
                     });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return outcome;
}

// A background download reports progress in the application thread and ends with finished, a
// second operation is refused while one runs, a listing comes back as the result, and a missing
// file fails as NotFound.
TEST_F(SftpTest, BackgroundSessionReportsInTheCallerThread) {
    const QByteArray big = randomBytes(6 * 1024 * 1024, 7);
    putOnServer(QStringLiteral("grande.bin"), big);
    BackgroundSession background(parameters());
    QList<qint64> progress;
    bool progressInCallerThread = true;
    // Connected with no context object, so it stays connected for the whole test; it records
    // whether every call ran in the application thread and checks total is the file's size.
    QObject::connect(&background, &BackgroundSession::progress, [&](qint64 done, qint64 total) {
        progressInCallerThread = progressInCallerThread && QThread::currentThread() == qApp->thread();
        progress.append(done);
        EXPECT_EQ(total, big.size());
    });

    ASSERT_TRUE(
        background.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin"))));
    // While the download runs the session is busy and refuses a second operation by returning
    // false.
    EXPECT_TRUE(background.isBusy());
    EXPECT_FALSE(background.listFolder(m_remoteFolder)); // one operation at a time
    Outcome outcome = waitFor(background);
    ASSERT_TRUE(outcome.finished) << outcome.message.toStdString();
    EXPECT_FALSE(background.isBusy());
    EXPECT_TRUE(progressInCallerThread);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), big.size());
    EXPECT_EQ(readFile(local(QStringLiteral("grande.bin"))), big);

    ASSERT_TRUE(background.listFolder(m_remoteFolder));
    outcome = waitFor(background);
    ASSERT_TRUE(outcome.finished) << outcome.message.toStdString();
    // The listing comes as a QVariant holding QList<Entry>: one entry, the downloaded file.
    const auto entries = outcome.result.value<QList<Entry>>();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].size, big.size());

    // A missing remote file is reported through failed with NotFound and its name, not thrown to
    // the caller.
    ASSERT_TRUE(background.download(remote(QStringLiteral("falta.bin")), local(QStringLiteral("falta.bin"))));
    outcome = waitFor(background);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.kind, ErrorKind::NotFound);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("falta.bin")));
}

// The caller's event loop keeps running during a background operation, and cancel() ends that
// operation as Cancelled.
TEST_F(SftpTest, BackgroundSessionStaysResponsiveAndCancels) {
    BackgroundSession background(parameters());
    int ticks = 0;
    // The ticker fires every millisecond but only while an event loop runs, here inside waitFor,
    // so ticks grow only while the caller's thread is free.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    // -1 means no progress seen yet; the first progress records ticks and schedules the cancel 20
    // ms later.
    int ticksAtFirstProgress = -1;
    QObject::connect(&background, &BackgroundSession::progress, [&](qint64, qint64) {
        if (ticksAtFirstProgress < 0) {
            ticksAtFirstProgress = ticks;
            // Cancel only once the caller's timer has run meanwhile: the caller was never blocked.
            QTimer::singleShot(20, &background, &BackgroundSession::cancel);
        }
    });
    // An operation that only ends by cancel (or gives up after 20 s).
    ASSERT_TRUE(background.start([](Session&, const Progress& progress) {
        // Up to 4000 steps of 5 ms, about 20 s, below waitFor's 30 s; it throws Cancelled only
        // when progress returns false, so a cancel that never reached it ends as finished with
        // "not cancelled".
        for (int step = 0; step < 4000; ++step) {
            if (!progress(step, 4000))
                throw SftpError(ErrorKind::Cancelled, QStringLiteral("cancelado"));
            QThread::msleep(5);
        }
        return QVariant(QStringLiteral("not cancelled"));
    }));
    const Outcome outcome = waitFor(background);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.kind, ErrorKind::Cancelled);
    EXPECT_GE(ticksAtFirstProgress, 0);
    // More ticks than at the first progress show the caller's loop ran between that progress and
    // the outcome.
    EXPECT_GT(ticks, ticksAtFirstProgress);
}

// The window's cancel reaches a connection being opened at once, whatever the server does.
TEST_F(SftpTest, BackgroundSessionCancelsAConnectionTheServerNeverAnswers) {
    using Kind = tz::test::SilentPort::Kind;
    // For both silent behaviours, a background connect with a 30-second wait must end as Cancelled
    // within 5 seconds of cancel().
    for (const Kind kind : {Kind::Drops, Kind::Accepts}) {
        SCOPED_TRACE(kind == Kind::Drops ? "drops" : "accepts and never answers");
        const tz::test::SilentPort silent(kind);
        ConnectionParameters p = parameters();
        p.port = silent.port();
        p.timeoutSeconds = 30;
        BackgroundSession background(p);
        // The attempt runs against the silent port, so only the cancel can end it in time.
        ASSERT_TRUE(background.connectToServer());
        QElapsedTimer sinceCancel;
        // The cancel fires 300 ms later in the caller's thread, inside waitFor's event loop.
        QTimer::singleShot(300, &background, [&] {
            sinceCancel.start();
            background.cancel();
        });
        const Outcome outcome = waitFor(background);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.kind, ErrorKind::Cancelled) << outcome.message.toStdString();
        // isValid() confirms the cancel ran before the outcome, so the outcome came from it and
        // not from the server.
        ASSERT_TRUE(sinceCancel.isValid());
        EXPECT_LT(sinceCancel.elapsed(), 5000) << "the cancel waited for the server";
        // After the outcome the background is free for another operation.
        EXPECT_FALSE(background.isBusy());
    }
}

// A background download stuck on a frozen server ends as Cancelled on cancel(), and one whose
// object is destroyed midway leaves no local file.
TEST_F(SftpTest, BackgroundSessionCancelsAndClosesWhileTheServerIsSilent) {
    putOnServer(QStringLiteral("grande.bin"), randomBytes(8 * 1024 * 1024, 9));
    // Killing the connections on exit releases the frozen server side even if an assertion ends
    // the test.
    const auto thaw = qScopeGuard([] { sftpServer().killConnections(); });
    // A download that freezes the server halfway and tells the caller's thread.
    const auto frozenHalfway = [this](QObject* notify) {
        // The job connects and downloads; at the first progress at half it freezes the server and
        // queues quit() on notify, an event loop in the caller's thread, and passes progress on so
        // a cancel reaches the download.
        return [this, notify](Session& session, const Progress& progress) {
            session.connect();
            bool frozen = false;
            session.download(remote(QStringLiteral("grande.bin")), local(QStringLiteral("grande.bin")),
                             [&](qint64 done, qint64 total) {
                                 if (!frozen && done >= total / 2) {
                                     frozen = true;
                                     sftpServer().freezeConnections();
                                     QMetaObject::invokeMethod(notify, "quit", Qt::QueuedConnection);
                                 }
                                 return progress(done, total);
                             });
            return QVariant();
        };
    };

    // Waits until the server froze; a download that ended before that fails the test, never hangs it.
    const auto waitUntilFrozen = [](BackgroundSession& background, QEventLoop& frozen) {
        // ended stays empty only when the freeze quit the loop; otherwise it holds "finished", the
        // failure's message or "timed out".
        QString ended;
        QObject::connect(&background, &BackgroundSession::finished, &frozen, [&] {
            ended = QStringLiteral("finished");
            frozen.quit();
        });
        QObject::connect(&background, &BackgroundSession::failed, &frozen,
                         [&](ErrorKind, const QString& message) {
                             ended = message;
                             frozen.quit();
                         });
        QTimer::singleShot(30000, &frozen, [&] {
            ended = QStringLiteral("timed out");
            frozen.quit();
        });
        frozen.exec();
        return ended;
    };

    {
        BackgroundSession background(parameters());
        QEventLoop frozen;
        ASSERT_TRUE(background.start(frozenHalfway(&frozen)));
        const QString ended = waitUntilFrozen(background, frozen);
        ASSERT_TRUE(ended.isEmpty()) << "the download ended before the server froze: " << ended.toStdString();
        // Cancel while the worker is blocked on the frozen server; the outcome must still be
        // Cancelled.
        background.cancel();
        const Outcome outcome = waitFor(background);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.kind, ErrorKind::Cancelled) << outcome.message.toStdString();
    }
    // With the frozen connections killed, the download's destination must not exist, as no local
    // grande.bin was there before.
    sftpServer().killConnections();
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("grande.bin"))));

    // Closing the window (destroying the object) in the middle does not wait for the server.
    {
        // Left blocked halfway when the block ends, this download must leave no local file once
        // its object is gone.
        BackgroundSession background(parameters());
        QEventLoop frozen;
        ASSERT_TRUE(background.start(frozenHalfway(&frozen)));
        const QString ended = waitUntilFrozen(background, frozen);
        ASSERT_TRUE(ended.isEmpty()) << "the download ended before the server froze: " << ended.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("grande.bin"))));
}

// The host-key question is asked in the application thread and a confirmed key is stored; a wrong
// password fails as AuthRefused; and a key never confirmed before destruction is not stored.
TEST_F(SftpTest, BackgroundSessionAsksAboutTheHostKeyInTheCallerThread) {
    m_knownHosts = local(QStringLiteral("nueva/known_hosts"));
    {
        BackgroundSession background(parameters());
        // Records the thread the callback ran in, which must be the application's thread.
        QThread* askedIn = nullptr;
        QString fingerprint;
        background.setHostKeyConfirmation([&](const HostKey& key) {
            askedIn = QThread::currentThread();
            fingerprint = key.fingerprint;
            return true;
        });
        ASSERT_TRUE(background.connectToServer());
        const Outcome outcome = waitFor(background);
        EXPECT_TRUE(outcome.finished) << outcome.message.toStdString();
        EXPECT_EQ(askedIn, qApp->thread());
        EXPECT_EQ(fingerprint, sftpServer().hostKeyFingerprint());
        // The confirmed key was stored, which is why the file is removed before the last block.
        EXPECT_TRUE(QFileInfo::exists(m_knownHosts));
    }
    {
        // A wrong password reaches the caller as failed with AuthRefused.
        ConnectionParameters wrong = parameters();
        wrong.password = QStringLiteral("mala");
        BackgroundSession background(wrong);
        ASSERT_TRUE(background.connectToServer());
        const Outcome outcome = waitFor(background);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.kind, ErrorKind::AuthRefused);
    }
    // Destroyed while the question waits for an event loop that never runs: no hang.
    QFile::remove(m_knownHosts);
    {
        BackgroundSession background(parameters());
        // The callback would accept, yet msleep blocks this thread without running events, so it
        // cannot run before the object is destroyed; the file must therefore stay absent.
        background.setHostKeyConfirmation([](const HostKey&) { return true; });
        ASSERT_TRUE(background.connectToServer());
        QThread::msleep(300);
    }
    EXPECT_FALSE(QFileInfo::exists(m_knownHosts));
}

} // namespace
