/*
 * Gives the gtest fixture a per-test area on the SFTP server and its own configuration, plus a
 * Teacher type that stands for one program instance with its own database, session, channel and
 * work folder. SetUp points the program's config and data-home variables at a temporary home. It
 * writes the server host, credentials, known-hosts file and a per-test root into the settings
 * file, and creates the centre's ENV folder on the server. Teacher's constructor reads those
 * settings to open its session, so Teachers must be built after SetUp. A Teacher loads the group
 * file into its database, keeps the server stamp, and saves back with its owned columns. The
 * fixture helpers read and plant files in the same server folder directly on disk.
 */
#include "groupexchangefixture.h"

#include "data/appsettings.h"
#include "exchange/exchangepaths.h"
#include "exchange/serverconnection.h"
#include "gradetables.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "support/sftpserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <sys/time.h>

namespace tz::test {

using tz::evaluation::ExchangeChannel;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GroupGradeExchange;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::SessionChannel;
using tz::exchange::ExchangeLocation;

// Every Teacher starts with the three kStudents in `historia` and an empty `eval` table. The
// connection name also serves as the Teacher's name and as part of its lock owner.
Teacher::Teacher(const QString& connection, tz::evaluation::OwnedColumns columns,
                 const tz::exchange::LockPolicy& policy, const tz::sftp::Progress& progress)
    : name(connection), own(std::move(columns)) {
    db = gradeTables(connection);
    for (const QString& numero : kStudents)
        addStudent(db, numero);
    // parametersFromSettings reads the settings file that SetUp wrote.
    session = std::make_unique<tz::sftp::Session>(tz::exchange::ServerConnection::parametersFromSettings());
    newChannel(policy, progress);
}

// The channel was built over *session, so it is released before the session. The database handle
// is cleared before closing by name, so this object no longer holds the connection at that point.
Teacher::~Teacher() {
    channel.reset();
    session.reset();
    db = {};
    tz::db::close(name);
}

tz::exchange::LockOwner Teacher::owner() const {
    // "tutor" gives the owner ("tutor", "equipo-tutor"), so Teachers with different connection
    // names are different lock owners.
    return {name, QStringLiteral("equipo-") + name};
}

void Teacher::newChannel(const tz::exchange::LockPolicy& policy, const tz::sftp::Progress& progress) {
    // The local copy lives in the Teacher's own temporary work folder, so two Teachers never write
    // the same local file.
    channel = std::make_unique<SessionChannel>(
        *session, ExchangeLocation(kCentre, kFileName, {}, work.path()), owner(), policy, progress);
}

GroupGradeExchange Teacher::exchange() const {
    // This is always the tutor variant of evaluation F for group P3A, whatever columns the Teacher
    // owns. Ownership only comes in at save time.
    return GroupGradeExchange(db, selectionP3A(QStringLiteral("F")), GroupGradeFile::Variant::Tutor);
}

GroupGradeExchange::Loaded Teacher::load() {
    // The local copy is removed first, so the load cannot read a file left by an earlier transfer.
    QFile::remove(channel->localFile());
    const GroupGradeExchange::Loaded loaded = exchange().load(*channel);
    EXPECT_TRUE(loaded.transfer.succeeded()) << loaded.transfer.message.toStdString();
    // The stamp kept here is the base that the next save compares the server copy against.
    stamp = loaded.transfer.stamp;
    return loaded;
}

ExchangeSave::Result Teacher::save(ExchangeChannel& through) {
    // Progress lines collect in memo for the test to check. The empty-file question always answers
    // yes.
    return exchange().save(
        through, own, stamp, [this](const QString& line) { memo.append(line); }, [] { return true; });
}

void Teacher::grade(const QString& numero, const QVariantMap& values) {
    setEval(db, numero, QStringLiteral("F"), values);
}

QString Teacher::value(const QString& numero, const char* column) const {
    return value(numero, QString::fromLatin1(column));
}

QString Teacher::value(const QString& numero, const QString& column) const {
    return evalValue(db, numero, QStringLiteral("F"), column);
}

void GroupExchangeTest::SetUp() {
    ASSERT_TRUE(home.isValid());
    // The test name makes the server root unique per test. Slashes, as in parameterised test
    // names, become underscores so the root stays a single folder.
    const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    root = QStringLiteral("./notas_") + QString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString rootOnServer = sftpServer().treePath(root);
    // Removing the root first clears anything an earlier run of the same test left behind.
    QDir(rootOnServer).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(rootOnServer + u'/' + kCentre + QStringLiteral("/ENV")));
    sftpServer().giveToAccount(rootOnServer);

    // The old values are kept for TearDown. Until then the program reads its config and user data
    // from the temporary home.
    oldConfig = qgetenv("TIZANOVA_CONFIG");
    oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("TIZANOVA_CONFIG", QFile::encodeName(home.filePath(QStringLiteral("tizanova.conf"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("datos-usuario"))));
    const QString knownHosts = home.filePath(QStringLiteral("known_hosts"));
    // The known-hosts file holds only the test server's line, and the settings below point the
    // session at it.
    tz::sys::writeFileAtomically(knownHosts, sftpServer().knownHostsLine.toUtf8() + '\n');
    QSettings settings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat);
    namespace keys = tz::data::settings;
    settings.setValue(QLatin1String(keys::kServerHost), sftpServer().host);
    settings.setValue(QLatin1String(keys::kServerPort), sftpServer().port);
    settings.setValue(QLatin1String(keys::kServerUser), sftpServer().user);
    settings.setValue(QLatin1String(keys::kServerPassword), sftpServer().password);
    settings.setValue(QLatin1String(keys::kServerKnownHosts), knownHosts);
    settings.setValue(QLatin1String(keys::kServerRoot), root);
}

void GroupExchangeTest::TearDown() {
    // This puts back the variables that SetUp replaced, so later tests see the environment as
    // before.
    qputenv("TIZANOVA_CONFIG", oldConfig);
    qputenv("XDG_DATA_HOME", oldDataHome);
}

QString GroupExchangeTest::serverFolder() const {
    return sftpServer().treePath(root + u'/' + kCentre + QStringLiteral("/ENV"));
}

QString GroupExchangeTest::serverFile() const {
    return serverFolder() + u'/' + kFileName;
}

GroupGradeFile::Contents GroupExchangeTest::onServer() const {
    return GroupGradeFile::read(serverFile());
}

QByteArray GroupExchangeTest::serverBytes() const {
    return tz::sys::readFile(serverFile());
}

void GroupExchangeTest::putOnServer(const QByteArray& bytes) const {
    ASSERT_TRUE(QDir().mkpath(serverFolder()));
    tz::sys::writeFileAtomically(serverFile(), bytes);
    sftpServer().giveToAccount(sftpServer().treePath(root));
}

QString GroupExchangeTest::field(const GroupGradeFile::Contents& contents, const QString& numero, int field) {
    // Field numbers are 1-based, so field 12 reads values.at(11). values.at(1), the second field,
    // is the student number that lines are matched on.
    for (const GroupGradeFile::Line& line : contents.lines)
        if (line.values.at(1) == numero)
            return line.values.at(field - 1);
    // A student without a line gives this marker rather than an empty string.
    return QStringLiteral("<sin línea>");
}

void GroupExchangeTest::leaveOnServer(const QString& name, const QByteArray& contents, int minutesAgo) const {
    const QString path = serverFolder() + u'/' + name;
    tz::sys::writeFileAtomically(path, contents);
    sftpServer().giveToAccount(path);
    // Both access and modification times are set minutesAgo * 60 seconds back. For example, 10
    // gives 600 seconds before now, so code that judges the file by its age sees it as that old.
    const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(minutesAgo) * 60;
    const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

QStringList GroupExchangeTest::serverNames() const {
    // QDir::Hidden makes names that start with a dot appear too.
    return QDir(serverFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace tz::test
