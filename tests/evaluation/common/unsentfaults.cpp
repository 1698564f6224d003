/*
 * Wraps a computer's exchange channel so a test can inject a fault into any step of a save, and
 * plays a shared table of event rows against any kind of file through one Station per computer.
 * Every FaultyChannel step goes through one template that first consults and removes the fault set
 * for that step, then calls the wrapped channel, aborts the session or fakes a dying program.
 * UnsentFaultTable::play installs each Save event's faults on the station's channel just before
 * that save. After every event it checks that each committed edit is on the server or kept unsent,
 * then finishes with a clean load and save on every computer.
 */
#include "unsentfaults.h"

#include "platform/db/database.h"
#include "platform/sftp/session.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "support/sftpserver.h"

#include <QDateTime>
#include <QFile>
#include <sys/time.h>

namespace tz::test {

using tz::evaluation::ExchangeSave;
using tz::exchange::LockOutcome;
using tz::exchange::LockResult;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferResult;
using tz::exchange::UnlockOutcome;
using tz::exchange::UnlockResult;

namespace {

// Message carried by every faked lost result, so a failed step reads like a real failure and the
// table's check that a failed save says why is met.
const QString kLostText = QStringLiteral("Se ha perdido la conexión con el servidor.");

} // namespace

FaultyChannel::FaultyChannel(std::unique_ptr<tz::evaluation::ExchangeChannel> inner,
                             tz::sftp::Session& session, QString serverFolder, QString fileName)
    : FaultyChannel(*inner, session, std::move(serverFolder), std::move(fileName)) {
    // Moving the unique_ptr keeps its pointee's address, so m_inner, bound to *inner by the
    // delegated constructor, still refers to the object now held in m_owned.
    m_owned = std::move(inner);
}

FaultyChannel::FaultyChannel(tz::evaluation::ExchangeChannel& inner, tz::sftp::Session& session,
                             QString serverFolder, QString fileName)
    : m_inner(inner), m_session(session), m_serverFolder(std::move(serverFolder)),
      m_fileName(std::move(fileName)) {}

// Once the program has died, every step returns the lost result without touching the server.
// Otherwise beforeStep lets other computers act first, and then the step's fault, if any, decides
// whether real() runs, is skipped, or is followed by an abort.
template <typename Result, typename Real>
Result FaultyChannel::play(Step step, const Real& real, const Result& lost) {
    // A dead program does nothing more: its lock stays on the server until it is stale.
    if (m_dead)
        return lost;
    if (beforeStep)
        beforeStep(step);
    const auto found = faults.find(step);
    if (found == faults.end())
        return real();
    const Fault fault = found->second;
    // Erasing the fault before acting makes it fire once: if the same step runs again in this save
    // or a later one, it runs normally.
    faults.erase(found);
    switch (fault) {
    case Fault::Drop:
        // The server drops its connections and the real step then runs, so it has to connect
        // again.
        sftpServer().killConnections();
        return real();
    case Fault::Lost:
        // The session is cut before the step, so nothing reaches the server.
        m_session.abort();
        return lost;
    case Fault::LostReply:
        // The step does its work on the server, but its answer is thrown away and the caller sees
        // a lost connection.
        real();
        m_session.abort();
        return lost;
    case Fault::Crash: {
        // Leaves a partial upload beside the exchange file, filled with the local file's bytes;
        // for example, a file named 2026P6AMH.csv gets 2026P6AMH.csv.m4t0.part.
        const QString part = m_serverFolder + u'/' + m_fileName + QStringLiteral(".m4t0.part");
        tz::sys::writeFileAtomically(part, tz::sys::readFile(localFile()));
        sftpServer().giveToAccount(part);
        m_session.abort();
        // m_dead is set before throwing so that any later call on this channel returns the lost
        // result. Killed reaches UnsentFaultTable::play, which restarts the station.
        m_dead = true;
        throw Killed{};
    }
    }
    // Reached only if the fault holds a value outside the enumerators, in which case the step runs
    // unchanged.
    return real();
}

TransferResult FaultyChannel::download() {
    // Only the message is set; the outcome keeps whatever a default TransferResult holds.
    TransferResult lost;
    lost.message = kLostText;
    return play(
        Step::Download, [&] { return m_inner.download(); }, lost);
}

TransferResult FaultyChannel::recheck() {
    TransferResult lost;
    lost.message = kLostText;
    return play(
        Step::Recheck, [&] { return m_inner.recheck(); }, lost);
}

TransferResult FaultyChannel::upload() {
    TransferResult lost;
    lost.message = kLostText;
    return play(
        Step::Upload, [&] { return m_inner.upload(); }, lost);
}

LockResult FaultyChannel::lock() {
    LockResult lost;
    // The outcome is set explicitly to Failed so that a cut connection is never taken as a lock
    // held.
    lost.outcome = LockOutcome::Failed;
    lost.message = kLostText;
    return play(
        Step::Lock, [&] { return m_inner.lock(); }, lost);
}

UnlockResult FaultyChannel::unlock() {
    return play(
        Step::Unlock, [&] { return m_inner.unlock(); }, UnlockResult{UnlockOutcome::Failed, kLostText});
}

// Lets gtest print a parameter as its row name alone, without its events.
void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

namespace {

// Event builders: each takes the index of the station that acts.
Event load(int s) {
    return {Event::Load, s};
}
Event edit(int s) {
    return {Event::Edit, s};
}
// The faults are keyed by step; an empty map makes a clean save.
Event save(int s, std::map<Step, Fault> faults = {}) {
    return {Event::Save, s, std::move(faults)};
}
Event restart(int s) {
    return {Event::Restart, s};
}

} // namespace

const std::vector<FaultRow>& unsentFaultRows() {
    using enum Step;
    // Built once on first call and returned by reference. Every row has two computers, and a
    // Save's map cuts one or more of its steps. For example, ConnectionCutAtEachStep loses the
    // connection before Lock, then Download, Recheck and Upload in successive saves, then loses an
    // upload's reply.
    static const std::vector<FaultRow> rows{
        {"InTurn", 2, {load(0), edit(0), save(0), load(1), edit(1), save(1), load(0), edit(0), save(0)}},
        {"Interleaved",
         2,
         {load(0), load(1), edit(0), edit(1), save(0), save(1), edit(0), save(0), edit(1), save(1)}},
        // A save whose upload fails keeps the edit unsent over every later load, the other computer's
        // saves included.
        {"UnsentKeptOverLoads",
         2,
         {load(0), edit(0), save(0, {{Upload, Fault::Lost}}), load(0), load(1), edit(1), save(1), load(0),
          load(0)}},
        {"ConnectionCutAtEachStep",
         2,
         {load(0), edit(0), save(0, {{Lock, Fault::Lost}}), edit(0), save(0, {{Download, Fault::Lost}}),
          edit(0), save(0, {{Recheck, Fault::Lost}}), edit(0), save(0, {{Upload, Fault::Lost}}), load(1),
          edit(1), save(1, {{Upload, Fault::LostReply}}), edit(0),
          save(0, {{Lock, Fault::Drop}, {Upload, Fault::Drop}}), load(0), edit(0),
          save(0, {{Unlock, Fault::Lost}})}},
        {"TwoComputersWithUnsentWork",
         2,
         {load(0), load(1), edit(0), edit(1), save(0, {{Download, Fault::Lost}}),
          save(1, {{Upload, Fault::Lost}}), load(0), load(1)}},
        // The program dies in its upload; restarted, it finds the edit still to send.
        {"KilledInTheUpload",
         2,
         {load(0),
          edit(0),
          save(0, {{Upload, Fault::Crash}}),
          load(1),
          edit(1),
          save(1),
          {Event::Later},
          load(0),
          load(1),
          edit(1),
          save(1)}},
        {"KilledAfterTheEdit",
         2,
         {load(0), edit(0), restart(0), load(0), load(1), edit(1), save(1), load(0)}},
        {"StateForgotten",
         2,
         {load(0),
          edit(0),
          save(0, {{Upload, Fault::Lost}}),
          {Event::ForgetState, 0},
          load(0),
          load(1),
          edit(1),
          save(1),
          load(0)}},
        {"StateTablesDropped",
         2,
         {load(0),
          edit(0),
          save(0, {{Upload, Fault::Lost}}),
          {Event::DropState, 0},
          load(0),
          load(1),
          edit(1),
          save(1),
          load(0)}},
        // Lines no reader takes travel on in every file sent, and change nothing.
        {"ServerCopyDamaged",
         2,
         {load(0),
          edit(0),
          save(0),
          {Event::DamageServer},
          load(1),
          edit(1),
          save(1),
          load(0),
          edit(0),
          save(0)}},
    };
    return rows;
}

void UnsentFaultTable::play(const FaultRow& row, const QString& fileName,
                            const std::function<std::unique_ptr<Station>(int index)>& make) {
    std::vector<std::unique_ptr<Station>> stations;
    for (int i = 0; i < row.stations; ++i)
        stations.push_back(make(i));
    // The check reads only committed, because an uncommitted edit has not yet been promised to
    // anyone.
    struct Track {
        std::optional<QString> edited;    // the last edit, committed or not
        std::optional<QString> committed; // the last edit the local store holds
    };
    std::vector<Track> tracks(stations.size());
    const QString serverPath = serverFolder() + u'/' + fileName;
    const auto serverCopy = [&] {
        // When the file is absent the copy reads as empty bytes, as it does before the first save.
        return QFile::exists(serverPath) ? tz::sys::readFile(serverPath) : QByteArray();
    };
    const QByteArray damage = "roto;\r\n2026/20";
    bool damaged = false;

    // Skips computers that have committed nothing. For the others, it accepts either the server's
    // value for the station's entry or the station still keeping that value unsent.
    const auto check = [&](const QString& after) {
        const QByteArray copy = serverCopy();
        for (std::size_t i = 0; i < stations.size(); ++i) {
            if (!tracks[i].committed)
                continue;
            const QString value = *tracks[i].committed;
            EXPECT_TRUE(stations[i]->onServer(copy) == value || stations[i]->keepsUnsent(value))
                << "after " << after.toStdString() << ": computer " << i << " gave «" << value.toStdString()
                << "», the server holds «" << stations[i]->onServer(copy).toStdString()
                << "» and the computer does not keep it as unsent";
        }
    };

    int number = 0;
    for (const Event& event : row.events) {
        const QString what = QStringLiteral("event %1").arg(++number);
        // at() keeps an index outside the stations from going unnoticed. Events built without a
        // station, such as DamageServer and Later, default to station 0.
        Station* station = stations.at(std::size_t(event.station)).get();
        Track& track = tracks.at(std::size_t(event.station));
        switch (event.kind) {
        case Event::Load:
            station->load();
            break;
        case Event::Edit:
            track.edited = station->edit();
            if (station->editsCommitAtOnce())
                track.committed = track.edited;
            break;
        case Event::Save: {
            // When the last load failed the channel is null and the faults are dropped, so the
            // save runs without them.
            if (station->channel)
                station->channel->faults = event.faults;
            try {
                const ExchangeSave::Result result = station->save();
                if (result.outcome != ExchangeSave::Outcome::Sent) {
                    EXPECT_FALSE(result.message.isEmpty())
                        << what.toStdString() << ": a save that did not send says why";
                }
                // Whatever the outcome, a returned save means the edit is either on the server or
                // kept unsent, so it counts as committed.
                track.committed = track.edited;
            } catch (const Killed&) {
                // Killed after the save recorded the edit as unsent.
                track.committed = track.edited;
                station->restart();
            } catch (const tz::Error& error) {
                // A save with nothing loaded throws; the edit stays uncommitted, but the error
                // must still say why.
                EXPECT_FALSE(error.message().isEmpty());
            }
            break;
        }
        case Event::Restart:
            station->restart();
            break;
        case Event::ForgetState:
            station->damageState(false);
            break;
        case Event::DropState:
            station->damageState(true);
            break;
        case Event::DamageServer: {
            QByteArray copy = serverCopy();
            // Appends the damaged bytes and a line ending after the existing copy, so later
            // readers meet lines they cannot take.
            tz::sys::writeFileAtomically(serverPath, copy + damage + "\r\n");
            sftpServer().giveToAccount(serverPath);
            damaged = true;
            break;
        }
        case Event::Later: {
            // Sets the access and modification times of every leftover .lock file three minutes
            // back; for example, at 1000000 seconds since the epoch both become 999820.
            const qint64 when = QDateTime::currentSecsSinceEpoch() - 3 * 60;
            const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
            for (const QString& name : serverNames())
                if (name.endsWith(QLatin1String(".lock")))
                    ::utimes(QFile::encodeName(serverFolder() + u'/' + name).constData(), times);
            break;
        }
        }
        // Runs after every event, including failed saves and restarts, and is labelled "event N"
        // with N counted from 1.
        check(what);
    }

    // A while later every computer loads and saves once more: all of it reaches the server.
    const qint64 when = QDateTime::currentSecsSinceEpoch() - 3 * 60;
    const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    for (const QString& name : serverNames())
        if (name.endsWith(QLatin1String(".lock")))
            ::utimes(QFile::encodeName(serverFolder() + u'/' + name).constData(), times);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        stations[i]->load();
        // Faults are cleared so the final save runs clean. The channel is null only if this last
        // load failed.
        if (stations[i]->channel)
            stations[i]->channel->faults.clear();
        const ExchangeSave::Result result = stations[i]->save();
        EXPECT_EQ(result.outcome, ExchangeSave::Outcome::Sent)
            << "computer " << i << ": " << result.message.toStdString();
    }
    const QByteArray copy = serverCopy();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (tracks[i].committed) {
            EXPECT_EQ(stations[i]->onServer(copy), *tracks[i].committed) << "computer " << i;
        }
    }
    if (damaged) {
        // The damaged line must survive every rewrite of the file.
        EXPECT_TRUE(copy.contains("roto;\r\n")) << "the lines no reader takes travel on";
    }
    // Only the exchange file may remain: no .lock file and no .part file.
    EXPECT_EQ(serverNames(), QStringList{fileName}) << "no lock or upload leftover remains";
}

} // namespace tz::test
