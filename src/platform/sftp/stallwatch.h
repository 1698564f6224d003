#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tz::sftp {

// Gives up on a server that stops answering in the middle of an operation. libssh's SFTP calls wait
// for a reply without a limit, so the limit is kept here: while an operation runs, every sign of
// progress moves the deadline on, and once nothing has come for longer than the limit a thread of
// this object calls `expire` (which cuts the connection, so that the blocked call returns).
class StallWatch {
public:
    explicit StallWatch(std::function<void()> expire);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Watched while it lives. Scopes nest: an operation that runs others is watched until the outer
    // scope ends, and `expire` is called at most once per outer scope.
    class Scope {
    public:
        ~Scope() { m_watch.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class StallWatch;
        explicit Scope(StallWatch& watch) : m_watch(watch) {}
        StallWatch& m_watch;
    };

    [[nodiscard]] Scope watch(std::chrono::milliseconds limit);
    // Something arrived from the server: the deadline starts again.
    void progressed();

private:
    using Clock = std::chrono::steady_clock;

    void leave();
    void run();

    std::function<void()> m_expire;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::milliseconds m_limit{0};
    Clock::time_point m_deadline;
    int m_depth = 0;
    bool m_expired = false;
    bool m_stopping = false;
    std::thread m_thread; // started on the first watch()
};

} // namespace tz::sftp
