#pragma once

#include "exchange/exchangelock.h"
#include "exchange/exchangepaths.h"
#include "exchange/exchangetransfer.h"

namespace tz::sftp {
class Session;
}

namespace tz::evaluation {

// How an evaluation window moves its one exchange file: fetch the server copy over the local file,
// send the local file, and hold the server lock of the file while a save runs (exchange::ExchangeLock),
// so that every window that sends a shared file takes the same lock. A window goes through the
// transfer window (WindowChannel, in windowchannel.h); tools and tests may talk to a session directly
// (SessionChannel).
class ExchangeChannel {
public:
    virtual ~ExchangeChannel() = default;

    // Fetches the server copy over the local file; NotOnServer and failures leave it as it was.
    virtual exchange::TransferResult download() = 0;
    // The same, for the check just before an upload; a channel may do it without status lines.
    virtual exchange::TransferResult recheck() { return download(); }
    virtual exchange::TransferResult upload() = 0;

    // Takes the server lock of the file: waits a short while when another save holds it, and breaks
    // one that a save left behind.
    virtual exchange::LockResult lock() = 0;
    // Releases the lock that lock() took; another save's lock is left alone.
    virtual exchange::UnlockResult unlock() = 0;

    // The local copy that download() fills and upload() sends.
    virtual QString localFile() const = 0;
};

// Straight on a session in the calling thread, with no window and no status lines.
class SessionChannel : public ExchangeChannel {
public:
    // `progress` hears the transfers and the waits for the lock, and may cancel them.
    SessionChannel(sftp::Session& session, exchange::ExchangeLocation location, exchange::LockOwner owner,
                   exchange::LockPolicy policy = {}, sftp::Progress progress = {});

    exchange::TransferResult download() override;
    exchange::TransferResult upload() override;
    exchange::LockResult lock() override;
    exchange::UnlockResult unlock() override;
    QString localFile() const override;

private:
    sftp::Session& m_session;
    exchange::ExchangeLock m_lock;
    sftp::Progress m_progress;
};

} // namespace tz::evaluation
