#include "windowchannel.h"

#include "exchange/tfrmftpnotas.h"

namespace tz::evaluation {

using exchange::TransferRequest;
using exchange::TransferResult;
using exchange::TransferStatus;

WindowChannel::WindowChannel(TransferRequest request, TransferStatus status,
                             exchange::ServerConnection& connection, QWidget* parent)
    : m_request(std::move(request)), m_status(std::move(status)), m_connection(connection), m_parent(parent),
      m_localFile(m_request.location().localFile()) {}

TransferResult WindowChannel::download() {
    TransferRequest request = m_request;
    request.upload = false;
    return Tfrmftpnotas::transfer(request, m_status, m_connection, m_parent);
}

TransferResult WindowChannel::recheck() {
    TransferRequest request = m_request;
    request.upload = false;
    TransferStatus quiet;
    quiet.setConnected = m_status.setConnected;
    return Tfrmftpnotas::transfer(request, quiet, m_connection, m_parent);
}

TransferResult WindowChannel::upload() {
    TransferRequest request = m_request;
    request.upload = true;
    return Tfrmftpnotas::transfer(request, m_status, m_connection, m_parent);
}

QString WindowChannel::localFile() const {
    return m_localFile;
}

} // namespace tz::evaluation
