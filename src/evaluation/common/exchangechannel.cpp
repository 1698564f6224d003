#include "exchangechannel.h"

namespace tz::evaluation {

using exchange::ExchangeTransfer;
using exchange::TransferResult;

SessionChannel::SessionChannel(sftp::Session& session, exchange::ExchangeLocation location,
                               exchange::LockOwner owner, exchange::LockPolicy policy,
                               sftp::Progress progress)
    : m_session(session), m_lock(std::move(location), std::move(owner), policy),
      m_progress(std::move(progress)) {}

TransferResult SessionChannel::download() {
    return ExchangeTransfer::download(m_session, m_lock.location(), m_progress);
}

TransferResult SessionChannel::upload() {
    return ExchangeTransfer::upload(m_session, m_lock.location(), m_progress);
}

exchange::LockResult SessionChannel::lock() {
    return m_lock.acquire(m_session, m_progress);
}

exchange::UnlockResult SessionChannel::unlock() {
    return m_lock.release(m_session);
}

QString SessionChannel::localFile() const {
    return m_lock.location().localFile();
}

} // namespace tz::evaluation
