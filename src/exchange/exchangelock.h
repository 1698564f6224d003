#pragma once

#include "exchange/exchangepaths.h"
#include "platform/sftp/session.h"

#include <chrono>
#include <functional>
#include <optional>
#include <QDateTime>
#include <QMetaType>
#include <QString>

class QElapsedTimer;

namespace tz::exchange {

// A save holds its lock for seconds: one older than this was left by a save that never ended (its
// program was closed or died, or its connection was lost) and is broken.
inline constexpr std::chrono::minutes kLockStaleAfter{2};
// How long a save waits for another teacher's save to end before it gives up, and how often it
// looks again meanwhile.
inline constexpr std::chrono::seconds kLockWait{10};
inline constexpr std::chrono::milliseconds kLockRetryEvery{500};

struct LockPolicy {
    std::chrono::milliseconds staleAfter = kLockStaleAfter;
    std::chrono::milliseconds wait = kLockWait;
    std::chrono::milliseconds retryEvery = kLockRetryEvery;
};

// Who takes a lock, as the teachers it holds up are told.
struct LockOwner {
    QString teacher; // the teacher's name, or DNI when the name is unknown
    QString machine; // the computer's host name

    // `teacher` on this computer.
    static LockOwner onThisMachine(const QString& teacher);
};

// What a lock file on the server says.
struct LockHolder {
    LockOwner owner;
    QDateTime since; // UTC, by the holder's clock; invalid when the file cannot be read
    QString token;   // tells one lock from any other

    bool isReadable() const { return since.isValid(); }
    // "Ana Pérez, equipo AULA3, desde el 05/03/2024 a las 10:11:12" (local time).
    QString describe() const;
};

enum class LockOutcome {
    Acquired,     // the lock is this save's until release()
    Busy,         // another save held it for the whole wait
    NoConnection, // connecting failed
    Failed,       // the server refused or the connection broke: whether the lock was taken is unknown
};

struct LockResult {
    LockOutcome outcome = LockOutcome::Failed;
    // Busy: who holds it. Acquired: who it waited for, when it had to wait.
    std::optional<LockHolder> holder;
    // A stale lock broken on the way (also when the lock was not taken after all).
    std::optional<LockHolder> broken;
    // Busy, NoConnection and Failed: why, in the user's words, and the kind of fault.
    QString message;
    std::optional<sftp::ErrorKind> errorKind;

    bool acquired() const { return outcome == LockOutcome::Acquired; }
};

enum class UnlockOutcome {
    Released,
    NotHeld, // the server holds no lock of this one's: it was broken as stale meanwhile, or never taken
    Failed,  // the connection broke: the lock may still be on the server
};

struct UnlockResult {
    UnlockOutcome outcome = UnlockOutcome::Failed;
    QString message;
};

// The server lock of one exchange file, which a save holds from before it fetches the server copy
// until after its upload, so that saves of the same file never cross. The lock is "<file>.lock" beside
// the file, made with an exclusive create (of several teachers trying at once the server lets one
// succeed) and holding who took it, when, and a token of this lock object. A lock whose file is older
// than the policy's stale time on the server's own clock is broken, whatever it holds (a wrong clock on
// a teacher's computer must never break a live lock): it is moved aside in one step, so that of several
// teachers breaking it at once only one gets it, and removed. A lock dated more than the stale time in
// the future is broken too. A lock that carries this object's token is its own, left by an attempt
// whose answer was lost, and is taken over; so is one of the same teacher on the same computer, left by
// a save whose connection was cut (told as a broken lock). Once the lock is taken, the
// upload leftovers (".part" files) of the file go: only the lock's holder uploads, so they are what an
// upload cut half-way left.
//
// The guarantee holds while every save ends within the stale time; a save asks no question while it
// holds the lock. A value type: copies share the token. Each call connects first when needed and
// never throws: faults come back in the result.
class ExchangeLock {
public:
    ExchangeLock(ExchangeLocation location, LockOwner owner, LockPolicy policy = {});

    const ExchangeLocation& location() const { return m_location; }
    const LockOwner& owner() const { return m_owner; }
    const QString& token() const { return m_token; }
    // The server path of the lock file: the file's with ".lock" added.
    QString lockFile() const;

    // Takes the lock, waiting up to the policy's wait while another save holds it. `progress` hears the
    // wait (milliseconds waited of the most allowed) and may cancel it by returning false.
    LockResult acquire(sftp::Session& session, const sftp::Progress& progress = {}) const;
    // Removes the lock when it is still this one's; another's is left alone.
    UnlockResult release(sftp::Session& session) const;

    // The lock file's contents, and back.
    static QByteArray contents(const LockOwner& owner, const QDateTime& since, const QString& token);
    static LockHolder parse(const QByteArray& contents);

private:
    void pause(const QElapsedTimer& waiting, qint64 until, qint64 allowed,
               const sftp::Progress& progress) const;
    std::optional<qint64> serverClockOffset(sftp::Session& session) const;
    bool isStale(const sftp::Entry& entry, const LockHolder& holder, std::optional<qint64> clockOffset) const;
    bool isOwnLeftover(const LockHolder& holder) const;
    struct Look;
    static std::optional<Look> lookAt(sftp::Session& session, const QString& path);
    bool takeAway(sftp::Session& session, const std::function<bool(const Look&)>& isMeant) const;
    void removeUploadLeftovers(sftp::Session& session) const;

    ExchangeLocation m_location;
    LockOwner m_owner;
    LockPolicy m_policy;
    QString m_token;
};

} // namespace tz::exchange

Q_DECLARE_METATYPE(tz::exchange::LockResult)
Q_DECLARE_METATYPE(tz::exchange::UnlockResult)
