#pragma once

#include "exchange/exchangepaths.h"
#include "exchange/exchangetransfer.h"
#include "exchange/transferrequest.h"

class QWidget;

namespace tz::sftp {
class Session;
}

namespace tz::exchange {
class ServerConnection;
}

namespace tz::evaluation {

// How an evaluation window moves its one exchange file: fetch the server copy over the local file,
// and send the local file. A window goes through the transfer window (WindowChannel); tools and
// tests may talk to a session directly (SessionChannel).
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

// Through the transfer window, one modal window per transfer, with the request's operation word:
// the window reports into `status` as its kind says. The check before an upload writes no status
// lines. Every transfer goes over `connection`, the one connection of the evaluation window, which
// connects on the first transfer and stays open for the next ones.
class WindowChannel : public ExchangeChannel {
public:
    // `request.upload` is ignored: each call says which way. `connection` must outlive the channel.
    // Throws tz::Error when the request's centre, file name or area is not valid.
    WindowChannel(exchange::TransferRequest request, exchange::TransferStatus status,
                  exchange::ServerConnection& connection, QWidget* parent = nullptr);

    exchange::TransferResult download() override;
    exchange::TransferResult recheck() override;
    exchange::TransferResult upload() override;
    QString localFile() const override;

private:
    exchange::TransferRequest m_request;
    exchange::TransferStatus m_status;
    exchange::ServerConnection& m_connection;
    QWidget* m_parent;
    QString m_localFile;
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
