#pragma once

#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupgradeexchange.h"
#include "evaluation/common/groupgradefile.h"
#include "exchange/exchangelock.h"
#include "exchange/exchangetransfer.h"
#include "platform/sftp/session.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

namespace tz::test {

inline const QStringList kStudents{QStringLiteral("000101"), QStringLiteral("000102"),
                                   QStringLiteral("000103")};
inline const QString kFileName = QStringLiteral("2023P3AFP3.csv");

// The tutor owns the tutor's areas and the promotion; the physical education teacher EF.
inline const tz::evaluation::OwnedColumns kTutor{
    {QStringLiteral("cno"), QStringLiteral("cnm"), QStringLiteral("cso"), QStringLiteral("csm"),
     QStringLiteral("lco"), QStringLiteral("lcm"), QStringLiteral("mao"), QStringLiteral("mam"),
     QStringLiteral("epo"), QStringLiteral("epm")},
    true};
inline const tz::evaluation::OwnedColumns kPhysicalEducation{{QStringLiteral("efo"), QStringLiteral("efm")},
                                                             false};

inline const QString kChanged = QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos");
inline const QString kUnchanged = QStringLiteral("Este es archivo más actual: No actualizamos y enviamos");
inline const QString kUnchecked =
    QStringLiteral("No enviamos archivo de notas: no se ha podido comprobar el archivo del servidor");

// Saves in tests give up on a held lock after a short wait.
inline const tz::exchange::LockPolicy kQuickLock{
    tz::exchange::kLockStaleAfter, std::chrono::milliseconds(150), std::chrono::milliseconds(25)};

// One program instance: its own work folder, school database and connection, used from the thread
// that made it.
struct Teacher {
    QString name;
    tz::evaluation::OwnedColumns own;
    QTemporaryDir work;
    QSqlDatabase db;
    std::unique_ptr<tz::sftp::Session> session;
    std::unique_ptr<tz::evaluation::SessionChannel> channel;
    tz::exchange::ServerStamp stamp;
    QStringList memo;

    Teacher(const QString& connection, tz::evaluation::OwnedColumns columns,
            const tz::exchange::LockPolicy& policy = kQuickLock, const tz::sftp::Progress& progress = {});
    ~Teacher();

    tz::exchange::LockOwner owner() const;
    // A new channel, as after a restart of the program: a lock the old one held is not its own.
    void newChannel(const tz::exchange::LockPolicy& policy = kQuickLock,
                    const tz::sftp::Progress& progress = {});

    tz::evaluation::GroupGradeExchange exchange() const;
    tz::evaluation::GroupGradeExchange::Loaded load();
    tz::evaluation::ExchangeSave::Result save(tz::evaluation::ExchangeChannel& through);
    tz::evaluation::ExchangeSave::Result save() { return save(*channel); }
    void grade(const QString& numero, const QVariantMap& values);
    QString value(const QString& numero, const char* column) const;
    QString value(const QString& numero, const QString& column) const;
};

// Every test has its own settings, known-hosts file and server root holding the centre's folder.
class GroupExchangeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString serverFolder() const;
    QString serverFile() const;
    QString serverLock() const { return serverFile() + QStringLiteral(".lock"); }
    tz::evaluation::GroupGradeFile::Contents onServer() const;
    QByteArray serverBytes() const;
    // A server copy that another program (or another version of this one) wrote.
    void putOnServer(const QByteArray& bytes) const;
    static QString field(const tz::evaluation::GroupGradeFile::Contents& contents, const QString& numero,
                         int field);
    // Puts a file beside the group's file on the server, as another program would have left it,
    // `minutesAgo` old.
    void leaveOnServer(const QString& name, const QByteArray& contents, int minutesAgo) const;
    // The names in the group file's server folder, sorted.
    QStringList serverNames() const;

    QTemporaryDir home;
    QString root;
    QByteArray oldConfig;
    QByteArray oldDataHome;
};

} // namespace tz::test
