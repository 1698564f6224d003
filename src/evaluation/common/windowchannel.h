#pragma once

#include "evaluation/common/exchangechannel.h"
#include "exchange/transferrequest.h"

class QWidget;

namespace tz::exchange {
class ServerConnection;
}

namespace tz::evaluation {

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

} // namespace tz::evaluation
