/*
 * Tests ExchangeLock against the test SFTP server. It covers how contents() and parse() read and
 * write the lock file, acquiring and releasing by the lock's own token, cancelling a wait for
 * another save's lock, and clearing the locked file's half-done uploads once the lock is taken.
 * Locks are built through lockOf, which fixes the centre, the group file and the machine, so only
 * the teacher and the policy vary. lockOnServer names the lock file in the server's tree, which
 * the tests read and overwrite directly, outside the session.
 */
#include "exchange/exchangelock.h"
#include "exchangetest.h"
#include "platform/sftp/sftperror.h"
#include "platform/sys/files.h"

#include <chrono>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>

using tz::exchange::ExchangeLocation;
using tz::exchange::ExchangeLock;
using tz::exchange::LockHolder;
using tz::exchange::LockOutcome;
using tz::exchange::LockOwner;
using tz::exchange::LockPolicy;
using tz::exchange::LockResult;
using tz::exchange::UnlockOutcome;

namespace {

const QString kGroupFile = QStringLiteral("2023P3A1P3.csv");
// Keeps kLockStaleAfter and sets the other two durations to 150 ms and 25 ms; the patient policy
// further down raises them to 30 s and 500 ms to show that cancelling, not the clock, ends that
// wait.
const LockPolicy kQuick{tz::exchange::kLockStaleAfter, std::chrono::milliseconds(150),
                        std::chrono::milliseconds(25)};

} // namespace

class ExchangeLockTest : public tz::test::ExchangeTest {
protected:
    ExchangeLock lockOf(const QString& teacher, const LockPolicy& policy = kQuick) const {
        return ExchangeLock(ExchangeLocation(centre(), kGroupFile), {teacher, QStringLiteral("AULA3")},
                            policy);
    }
    QString lockOnServer() const {
        // The lock sits next to the file it guards, named after it plus ".lock", for example
        // ".../ENV/2023P3A1P3.csv.lock".
        return serverCentreFolder() + QStringLiteral("/ENV/") + kGroupFile + ".lock";
    }
};

TEST_F(ExchangeLockTest, ALockFileSaysWhoWhenAndWhichLock) {
    const QDateTime since = QDateTime::fromString(QStringLiteral("2024-03-05T10:11:12Z"), Qt::ISODate);
    // The teacher name has a newline in it; it comes back as a space, because the file keeps one
    // line per field.
    const LockHolder holder = ExchangeLock::parse(ExchangeLock::contents(
        {QStringLiteral("Ana\nPérez"), QStringLiteral("AULA3")}, since, QStringLiteral("f00d")));
    EXPECT_EQ(holder.owner.teacher, QStringLiteral("Ana Pérez")) << "one line per field";
    EXPECT_EQ(holder.owner.machine, QStringLiteral("AULA3"));
    EXPECT_EQ(holder.since, since);
    EXPECT_EQ(holder.token, QStringLiteral("f00d"));
    EXPECT_TRUE(holder.describe().startsWith(QStringLiteral("Ana Pérez, equipo AULA3, desde el ")));

    // Each must read as unreadable: an empty file, one without the time line, one with only the
    // time line, and bytes that are not valid text.
    for (const QByteArray& unreadable : {QByteArray(), QByteArray("docente=Ana\nclave=f00d\n"),
                                         QByteArray("desde=2024-03-05T10:11:12Z\n"), QByteArray("\xff\xfe")})
        EXPECT_FALSE(ExchangeLock::parse(unreadable).isReadable()) << unreadable.toStdString();
}

// A release removes only its own lock; a second acquire by the same lock takes its own file over (left
// by an attempt whose answer was lost); a wait can be cancelled.
TEST_F(ExchangeLockTest, ALockIsReleasedOnlyByItsOwnerAndItsWaitCanBeCancelled) {
    putFolderOnServer(QStringLiteral("ENV"));
    tz::sftp::Session session = this->session();
    const ExchangeLock ana = lockOf(QStringLiteral("Ana"));

    const LockResult first = ana.acquire(session);
    ASSERT_EQ(first.outcome, LockOutcome::Acquired) << first.message.toStdString();
    EXPECT_FALSE(first.holder || first.broken);
    // The file on the server carries this lock's token, which release and a later acquire compare
    // against.
    EXPECT_EQ(ExchangeLock::parse(tz::sys::readFile(lockOnServer())).token, ana.token());
    // Same ExchangeLock, same token: the existing file counts as its own, so the second acquire
    // succeeds at once.
    const LockResult again = ana.acquire(session);
    ASSERT_EQ(again.outcome, LockOutcome::Acquired);
    EXPECT_FALSE(again.holder || again.broken) << "its own lock is neither waited for nor broken";

    // Another save's lock in its place (Ana's was broken meanwhile): Ana's release leaves it.
    const QByteArray bea = ExchangeLock::contents({QStringLiteral("Bea"), QStringLiteral("AULA4")},
                                                  QDateTime::currentDateTimeUtc(), QStringLiteral("bea"));
    // Writing straight into the server tree swaps in a lock with a different token behind the
    // session.
    putOnServer(QStringLiteral("ENV/") + kGroupFile + ".lock", bea);
    // Release compares tokens first, so it reports NotHeld and leaves the other file in place.
    EXPECT_EQ(ana.release(session).outcome, UnlockOutcome::NotHeld);
    EXPECT_EQ(tz::sys::readFile(lockOnServer()), bea);

    // Waiting for Bea's lock, cancelled at once.
    const ExchangeLock patient =
        lockOf(QStringLiteral("Ana"),
               {tz::exchange::kLockStaleAfter, std::chrono::seconds(30), std::chrono::milliseconds(500)});
    QElapsedTimer clock;
    clock.start();
    // The progress callback returns false on its first call, which cancels the wait. The elapsed
    // time stays far below the 30 s wait, and the other lock is untouched.
    const LockResult cancelled = patient.acquire(session, [](qint64, qint64) { return false; });
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(cancelled.outcome, LockOutcome::Failed);
    EXPECT_EQ(cancelled.errorKind, tz::sftp::ErrorKind::Cancelled);
    EXPECT_EQ(tz::sys::readFile(lockOnServer()), bea);

    QFile::remove(lockOnServer());
    // With no lock file at all, release also reports NotHeld.
    EXPECT_EQ(ana.release(session).outcome, UnlockOutcome::NotHeld);
    ASSERT_TRUE(ana.acquire(session).acquired());
    EXPECT_EQ(ana.release(session).outcome, UnlockOutcome::Released);
    EXPECT_FALSE(QFile::exists(lockOnServer()));
    // An empty listing shows that acquire and release leave no helper files in the centre folder.
    EXPECT_EQ(tz::test::filesUnder(serverCentreFolder()).keys(), QStringList())
        << "no look at the server's clock or lock moved aside is left behind";
}

// Only the lock's holder uploads: what an upload cut half-way left of the file goes as soon as the
// next save holds the lock, not only when a stale lock is broken. Other files' leftovers stay.
TEST_F(ExchangeLockTest, TakingTheLockClearsTheFilesUploadLeftovers) {
    putFolderOnServer(QStringLiteral("ENV"));
    putOnServer(QStringLiteral("ENV/") + kGroupFile, "lo enviado");
    // A ".part" leftover named after the group file; the one for "otro.csv" belongs to another
    // file and must survive.
    putOnServer(QStringLiteral("ENV/") + kGroupFile + QStringLiteral(".k3j9.part"), "medio archivo");
    putOnServer(QStringLiteral("ENV/otro.csv.k3j9.part"), "de otro archivo");
    tz::sftp::Session session = this->session();
    const ExchangeLock ana = lockOf(QStringLiteral("Ana"));

    const LockResult taken = ana.acquire(session);
    ASSERT_EQ(taken.outcome, LockOutcome::Acquired) << taken.message.toStdString();
    EXPECT_FALSE(taken.broken) << "no lock was there to break";
    ASSERT_EQ(ana.release(session).outcome, UnlockOutcome::Released);
    // The lock and the group file's leftover are gone. Only the uploaded file and the other file's
    // leftover remain.
    EXPECT_EQ(tz::test::filesUnder(serverCentreFolder()).keys(),
              (QStringList{QStringLiteral("ENV/") + kGroupFile, QStringLiteral("ENV/otro.csv.k3j9.part")}));
}
