#include "exchangelock.h"

#include "platform/sftp/sftperror.h"
#include "platform/sys/error.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSysInfo>
#include <thread>

namespace tz::exchange {

using sftp::ErrorKind;
using sftp::SftpError;

namespace {

// A lock file holds four short lines; anything larger is not one of ours.
constexpr qint64 kMaxLockBytes = 4096;
// A wait looks at cancel this often.
constexpr std::chrono::milliseconds kWaitSlice{50};
constexpr int kTriesAfterWait = 3;

const QString kTeacherKey = QStringLiteral("docente");
const QString kMachineKey = QStringLiteral("equipo");
const QString kSinceKey = QStringLiteral("desde");
const QString kTokenKey = QStringLiteral("clave");

QString newToken() {
    QRandomGenerator* random = QRandomGenerator::system();
    return QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
}

QString oneLine(const QString& text) {
    return QString(text)
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

// What a look at a lock file found: what the server says of the file, and its contents when it is no
// larger than a lock of ours can be. A larger file is nobody's lock, but it holds the name all the
// same, so its age decides when it goes, as any lock's does.
struct ExchangeLock::Look {
    std::optional<QByteArray> data;
    sftp::Entry entry;

    LockHolder holder() const { return parse(data.value_or(QByteArray())); }
    // Whether `other` is the very file this look found.
    bool isSameFileAs(const Look& other) const {
        if (data || other.data)
            return data == other.data;
        return entry.size == other.entry.size && entry.modified.isValid() &&
               entry.modified == other.entry.modified;
    }
};

LockOwner LockOwner::onThisMachine(const QString& teacher) {
    return {teacher, QSysInfo::machineHostName()};
}

QString LockHolder::describe() const {
    if (!isReadable())
        return QStringLiteral("no se sabe de quién: su fichero no se puede leer");
    const QString teacher =
        owner.teacher.isEmpty() ? QStringLiteral("docente sin identificar") : owner.teacher;
    const QString machine = owner.machine.isEmpty() ? QStringLiteral("desconocido") : owner.machine;
    const QDateTime local = since.toLocalTime();
    return QStringLiteral("%1, equipo %2, desde el %3 a las %4")
        .arg(teacher, machine, local.toString(QStringLiteral("dd/MM/yyyy")),
             local.toString(QStringLiteral("HH:mm:ss")));
}

ExchangeLock::ExchangeLock(ExchangeLocation location, LockOwner owner, LockPolicy policy)
    : m_location(std::move(location)), m_owner(std::move(owner)), m_policy(policy), m_token(newToken()) {}

QString ExchangeLock::lockFile() const {
    return m_location.serverFile() + QStringLiteral(".lock");
}

QByteArray ExchangeLock::contents(const LockOwner& owner, const QDateTime& since, const QString& token) {
    const QString text = QStringLiteral("%1=%2\n%3=%4\n%5=%6\n%7=%8\n")
                             .arg(kTeacherKey, oneLine(owner.teacher), kMachineKey, oneLine(owner.machine),
                                  kSinceKey, since.toUTC().toString(Qt::ISODate), kTokenKey, token);
    return text.toUtf8();
}

LockHolder ExchangeLock::parse(const QByteArray& contents) {
    LockHolder holder;
    QDateTime since;
    for (const QString& line : QString::fromUtf8(contents).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (key == kTeacherKey)
            holder.owner.teacher = value;
        else if (key == kMachineKey)
            holder.owner.machine = value;
        else if (key == kSinceKey)
            since = QDateTime::fromString(value, Qt::ISODate);
        else if (key == kTokenKey)
            holder.token = value;
    }
    if (since.isValid() && !holder.token.isEmpty())
        holder.since = since.toUTC();
    return holder;
}

LockResult ExchangeLock::acquire(sftp::Session& session, const sftp::Progress& progress) const {
    LockResult result;
    const auto failure = [&result](LockOutcome outcome, const Error& error) {
        result.outcome = outcome;
        result.message = error.message();
        if (const auto* sftpError = dynamic_cast<const SftpError*>(&error))
            result.errorKind = sftpError->kind();
        return result;
    };
    try {
        session.connect();
    } catch (const SftpError& error) {
        return failure(error.kind() == ErrorKind::Cancelled ? LockOutcome::Failed : LockOutcome::NoConnection,
                       error);
    } catch (const Error& error) {
        return failure(LockOutcome::NoConnection, error);
    }

    try {
        QElapsedTimer waiting;
        waiting.start();
        const qint64 allowed = m_policy.wait.count();
        std::optional<std::optional<qint64>> clockOffset; // measured once, when a lock is first found
        // Tries after the wait is over that found no live lock (one just broken, or gone meanwhile):
        // those go on, a few times, since nobody is holding the save up.
        int triesAfterWait = 0;
        while (!session.createExclusive(lockFile(),
                                        contents(m_owner, QDateTime::currentDateTimeUtc(), m_token))) {
            // Held: look again after a while. Released between the two looks, or taken away here: at once.
            bool held = false;
            if (const std::optional<Look> found = lookAt(session, lockFile())) {
                const LockHolder holder = found->holder();
                const auto judged = [&found](const Look& moved) { return moved.isSameFileAs(*found); };
                if (holder.token == m_token) {
                    takeAway(session, judged);
                } else if (isOwnLeftover(holder)) {
                    if (takeAway(session, judged))
                        result.broken = holder;
                } else {
                    if (!clockOffset)
                        clockOffset = serverClockOffset(session);
                    if (!isStale(found->entry, holder, *clockOffset)) {
                        result.holder = holder;
                        held = true;
                    } else if (takeAway(session, judged)) {
                        result.broken = holder;
                    }
                }
            }
            const qint64 waited = waiting.elapsed();
            if (waited >= allowed && (held || ++triesAfterWait > kTriesAfterWait)) {
                result.outcome = LockOutcome::Busy;
                result.message =
                    result.holder
                        ? QStringLiteral("Otro docente está guardando el archivo %1 en el servidor (%2).")
                              .arg(m_location.fileName(), result.holder->describe())
                        : QStringLiteral("Otro docente está guardando el archivo %1 en el servidor.")
                              .arg(m_location.fileName());
                return result;
            }
            if (held)
                pause(waiting, std::min(waited + m_policy.retryEvery.count(), allowed), allowed, progress);
        }
        result.outcome = LockOutcome::Acquired;
    } catch (const Error& error) {
        return failure(LockOutcome::Failed, error);
    }
    try {
        removeUploadLeftovers(session);
    } catch (const Error&) {
        // The lock is taken and stays this save's: a connection that broke here fails the save's next
        // step, which says so; the leftovers go at a later save.
    }
    return result;
}

// Sleeps until `until` milliseconds of the wait have gone by, telling `progress`, which may cancel.
void ExchangeLock::pause(const QElapsedTimer& waiting, qint64 until, qint64 allowed,
                         const sftp::Progress& progress) const {
    for (qint64 now = waiting.elapsed(); now < until; now = waiting.elapsed()) {
        if (progress && !progress(now, allowed))
            throw SftpError(ErrorKind::Cancelled,
                            QStringLiteral("Se ha cancelado la espera para guardar el archivo %1.")
                                .arg(m_location.fileName()));
        std::this_thread::sleep_for(std::min(kWaitSlice, std::chrono::milliseconds(until - now)));
    }
}

UnlockResult ExchangeLock::release(sftp::Session& session) const {
    UnlockResult result;
    try {
        session.connect();
        if (takeAway(session,
                     [this](const Look& moved) { return moved.data && moved.holder().token == m_token; })) {
            result.outcome = UnlockOutcome::Released;
            return result;
        }
        result.outcome = UnlockOutcome::NotHeld;
        result.message = QStringLiteral("El bloqueo del archivo %1 ya no estaba en el servidor.")
                             .arg(m_location.fileName());
    } catch (const Error& error) {
        result.outcome = UnlockOutcome::Failed;
        result.message = error.message();
    }
    return result;
}

// How many seconds the server's clock is ahead of this computer's, from the time the server gives a
// file made for the purpose; nullopt when the server gives no times.
std::optional<qint64> ExchangeLock::serverClockOffset(sftp::Session& session) const {
    const QString probe = lockFile() + u'.' + m_token + QStringLiteral(".reloj");
    if (!session.createExclusive(probe, {})) {
        // Left by an earlier look whose connection broke.
        session.remove(probe);
        if (!session.createExclusive(probe, {}))
            throw SftpError(ErrorKind::Protocol,
                            QStringLiteral("No se puede consultar la hora del servidor junto a %1.")
                                .arg(m_location.fileName()));
    }
    const QDateTime here = QDateTime::currentDateTimeUtc();
    const std::optional<sftp::Entry> made = session.stat(probe);
    session.remove(probe);
    if (!made || !made->modified.isValid())
        return std::nullopt;
    return here.secsTo(made->modified);
}

// A lock dated further in the future than the stale time was not made by a save running now either (a
// clock that was wrong, or set back since): it would otherwise hold every save up until that time.
bool ExchangeLock::isStale(const sftp::Entry& entry, const LockHolder& holder,
                           std::optional<qint64> clockOffset) const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 limit = m_policy.staleAfter.count();
    const auto beyond = [limit](qint64 age) { return age > limit || age < -limit; };
    if (entry.modified.isValid() && clockOffset)
        return beyond(entry.modified.msecsTo(now.addSecs(*clockOffset)));
    // A server that gives no times: the holder's own word is all there is.
    return holder.isReadable() && beyond(holder.since.msecsTo(now));
}

// A lock of this teacher on this computer that is not this object's: one that a save of this program
// left when its connection was cut before it could release it (the program saves one file at a time),
// taken back rather than waited for until it is stale.
bool ExchangeLock::isOwnLeftover(const LockHolder& holder) const {
    return holder.isReadable() && !m_owner.teacher.isEmpty() && !m_owner.machine.isEmpty() &&
           holder.owner.teacher == oneLine(m_owner.teacher) &&
           holder.owner.machine == oneLine(m_owner.machine);
}

// Moves the lock file aside, which the server does in one step: of several teachers doing it at once
// only one moves any given lock. What was moved is removed when it is the lock meant; otherwise it is
// another, made since the look that judged it, and it is put back.
bool ExchangeLock::takeAway(sftp::Session& session, const std::function<bool(const Look&)>& isMeant) const {
    const QString aside = lockFile() + u'.' + m_token + QStringLiteral(".retirado");
    try {
        session.rename(lockFile(), aside);
    } catch (const SftpError& error) {
        if (error.kind() == ErrorKind::NotFound)
            return false;
        throw;
    }
    const std::optional<Look> moved = lookAt(session, aside);
    const bool meant = moved && isMeant(*moved);
    if (moved && !meant) {
        if (moved->data) {
            session.createExclusive(lockFile(), *moved->data);
        } else if (!session.stat(lockFile())) {
            session.rename(aside, lockFile());
            return false;
        }
        // Otherwise a lock was made meanwhile: the oversized file, nobody's lock, is not put over it.
    }
    session.remove(aside);
    return meant;
}

// The lock file's look; nullopt when there is none.
std::optional<ExchangeLock::Look> ExchangeLock::lookAt(sftp::Session& session, const QString& path) {
    try {
        if (std::optional<sftp::RemoteContents> found = session.readSmallFile(path, kMaxLockBytes))
            return Look{std::move(found->data), found->entry};
        return std::nullopt;
    } catch (const SftpError& error) {
        if (error.kind() != ErrorKind::Protocol)
            throw;
        const std::optional<sftp::Entry> entry = session.stat(path);
        if (!entry)
            return std::nullopt; // gone since
        if (entry->isFolder || entry->size <= kMaxLockBytes)
            throw;
        return Look{std::nullopt, *entry};
    }
}

// Only the holder of the lock uploads: while it is held, the ".part" files of the file are what an
// earlier upload left when it was cut half-way.
void ExchangeLock::removeUploadLeftovers(sftp::Session& session) const {
    const QString prefix = m_location.fileName() + u'.';
    for (const sftp::Entry& entry : session.listFolder(m_location.serverFolder())) {
        if (entry.isFolder || !entry.name.startsWith(prefix) || !entry.name.endsWith(QLatin1String(".part")))
            continue;
        try {
            session.remove(m_location.serverFolder() + u'/' + entry.name);
        } catch (const SftpError& error) {
            if (error.kind() != ErrorKind::NotFound)
                throw;
        }
    }
}

} // namespace tz::exchange
