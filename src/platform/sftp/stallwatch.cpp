/*
 * Runs one watcher thread that sleeps on a condition variable until a watched operation's deadline
 * passes, then calls the expire callback once for that outer scope. watch() opens a scope and
 * starts the thread on first use, progressed() moves the deadline on, leave() closes a scope, and
 * the destructor stops and joins the thread. All of this state is shared under the one mutex.
 */
#include "stallwatch.h"

namespace tz::sftp {

StallWatch::StallWatch(std::function<void()> expire) : m_expire(std::move(expire)) {}

StallWatch::~StallWatch() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

StallWatch::Scope StallWatch::watch(std::chrono::milliseconds limit) {
    {
        const std::lock_guard lock(m_mutex);
        // Only the outermost scope sets the limit and clears the expired flag; a nested call keeps
        // the outer limit but still restarts the deadline.
        if (m_depth++ == 0) {
            m_limit = limit;
            m_expired = false;
        }
        m_deadline = Clock::now() + m_limit;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
    return Scope(*this);
}

void StallWatch::progressed() {
    const std::lock_guard lock(m_mutex);
    m_deadline = Clock::now() + m_limit;
}

void StallWatch::leave() {
    const std::lock_guard lock(m_mutex);
    --m_depth;
}

void StallWatch::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // With no scope open, or once expire has fired for this outer scope, the thread sleeps
        // until watch() or the destructor wakes it.
        if (m_depth == 0 || m_expired) {
            m_changed.wait(lock);
        } else if (Clock::now() >= m_deadline) {
            m_expired = true;
            // Called with the lock held, so that it never hits an operation that starts after the
            // stalled one has ended.
            m_expire();
        } else {
            m_changed.wait_until(lock, m_deadline);
        }
    }
}

} // namespace tz::sftp
