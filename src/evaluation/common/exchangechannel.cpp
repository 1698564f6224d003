/*
 * SessionChannel binds one session, held by reference so it must outlive the channel, to one
 * exchange location; download, upload and localFile each pass straight to ExchangeTransfer or the
 * location.
 */
#include "exchangechannel.h"

namespace tz::evaluation {

using exchange::TransferResult;

SessionChannel::SessionChannel(sftp::Session& session, exchange::ExchangeLocation location)
    : m_session(session), m_location(std::move(location)) {}

TransferResult SessionChannel::download() {
    return exchange::ExchangeTransfer::download(m_session, m_location);
}

TransferResult SessionChannel::upload() {
    return exchange::ExchangeTransfer::upload(m_session, m_location);
}

QString SessionChannel::localFile() const {
    return m_location.localFile();
}

} // namespace tz::evaluation
