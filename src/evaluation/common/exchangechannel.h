#pragma once

#include "exchange/exchangepaths.h"
#include "exchange/exchangetransfer.h"

namespace tz::sftp {
class Session;
}

namespace tz::evaluation {

// How an evaluation window moves its one exchange file: fetch the server copy over the local file,
// and send the local file. A window goes through the transfer window (WindowChannel, in
// windowchannel.h); tools and tests may talk to a session directly (SessionChannel).
class ExchangeChannel {
public:
    virtual ~ExchangeChannel() = default;

    // Fetches the server copy over the local file; NotOnServer and failures leave it as it was.
    virtual exchange::TransferResult download() = 0;
    // The same, for the check just before an upload; a channel may do it without status lines.
    virtual exchange::TransferResult recheck() { return download(); }
    virtual exchange::TransferResult upload() = 0;

    // The local copy that download() fills and upload() sends.
    virtual QString localFile() const = 0;
};

// Straight on a session in the calling thread, with no window and no status lines.
class SessionChannel : public ExchangeChannel {
public:
    SessionChannel(sftp::Session& session, exchange::ExchangeLocation location);

    exchange::TransferResult download() override;
    exchange::TransferResult upload() override;
    QString localFile() const override;

private:
    sftp::Session& m_session;
    exchange::ExchangeLocation m_location;
};

} // namespace tz::evaluation
