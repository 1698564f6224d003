#pragma once

// The fault-injection table that every kind of file a teacher edits goes through: two computers
// editing in turn and interleaved, saves whose connection is cut at each step, a program killed in the
// middle of its upload and restarted, the unsent state lost or its tables gone, and a server copy
// with lines no reader can take. After every event, each computer's last committed edit is on the
// server or still kept as unsent on that computer, and every save that did not send said why; at the
// end, once every computer has loaded and saved again, all of them are on the server and no lock or
// upload is left behind. A kind of file takes part through a Station, one per computer.

#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/exchangesave.h"
#include "groupexchangefixture.h"

#include <functional>
#include <map>
#include <memory>
#include <QByteArray>
#include <QString>
#include <vector>

namespace tz::sftp {
class Session;
}

namespace tz::test {

enum class Step { Lock, Download, Recheck, Upload, Unlock };
enum class Fault {
    Drop,      // the server drops every connection before the step: the step connects again
    Lost,      // the connection is cut before the step reaches the server: the step fails
    LostReply, // the step is done on the server and the connection is cut before its answer
    Crash,     // (upload) the program dies with its ".part" file on the server, not yet renamed
};

// Thrown out of a save whose program died.
struct Killed {};

// A computer's channel: plays the faults given for its next steps, each once.
class FaultyChannel : public tz::evaluation::ExchangeChannel {
public:
    FaultyChannel(std::unique_ptr<tz::evaluation::ExchangeChannel> inner, tz::sftp::Session& session,
                  QString serverFolder, QString fileName);
    // Over a channel that stays the caller's.
    FaultyChannel(tz::evaluation::ExchangeChannel& inner, tz::sftp::Session& session, QString serverFolder,
                  QString fileName);

    std::map<Step, Fault> faults;
    // What other computers do before each step, ahead of its fault: their saves crossing this one.
    std::function<void(Step)> beforeStep;

    tz::exchange::TransferResult download() override;
    tz::exchange::TransferResult recheck() override;
    tz::exchange::TransferResult upload() override;
    tz::exchange::LockResult lock() override;
    tz::exchange::UnlockResult unlock() override;
    QString localFile() const override { return m_inner.localFile(); }

private:
    template <typename Result, typename Real> Result play(Step step, const Real& real, const Result& lost);

    std::unique_ptr<tz::evaluation::ExchangeChannel> m_owned;
    tz::evaluation::ExchangeChannel& m_inner;
    tz::sftp::Session& m_session;
    QString m_serverFolder;
    QString m_fileName;
    bool m_dead = false;
};

// One computer of the table, for one kind of file, with its own entry of the file (a field of a
// student, a student's day...). Each holds its own databases and connection; its work database stays
// across restart().
class Station {
public:
    virtual ~Station() = default;

    // The window's load: the server copy fetched and merged, and the unsent work put back.
    virtual void load() = 0;
    // The teacher's next edit of the station's entry, as the window makes it; returns the value given.
    virtual QString edit() = 0;
    // Whether edit() commits to the local store at once (else the save commits it).
    virtual bool editsCommitAtOnce() const { return false; }
    // The window's save through the channel of the last load (which plays `faults`); throws tz::Error
    // as the window's save does when nothing is loaded.
    virtual tz::evaluation::ExchangeSave::Result save() = 0;
    // The station's entry in a server copy of the file.
    virtual QString onServer(const QByteArray& copy) const = 0;
    // Whether this computer keeps `value` for its entry as not sent yet.
    virtual bool keepsUnsent(const QString& value) const = 0;
    // The program ends without warning and starts again: what lived for the run is gone.
    virtual void restart() = 0;
    // The unsent state damaged: its "known" records forgotten, or (`drop`) its tables dropped and the
    // program restarted.
    virtual void damageState(bool drop) = 0;

    FaultyChannel* channel = nullptr; // the channel of the last load
};

// One event of a row.
struct Event {
    enum Kind { Load, Edit, Save, Restart, ForgetState, DropState, DamageServer, Later } kind;
    int station = 0;
    std::map<Step, Fault> faults = {}; // Save: the faults of its steps
};

struct FaultRow {
    const char* name;
    int stations;
    std::vector<Event> events;
};
void PrintTo(const FaultRow& row, std::ostream* out);

// The rows every kind of file goes through.
const std::vector<FaultRow>& unsentFaultRows();

// Plays a row: `make(i, fileName)` builds station i; `fileName` is the exchange file's name in the
// server's folder (GroupExchangeTest::serverFolder()).
class UnsentFaultTable : public GroupExchangeTest {
protected:
    void play(const FaultRow& row, const QString& fileName,
              const std::function<std::unique_ptr<Station>(int index)>& make);
};

} // namespace tz::test
