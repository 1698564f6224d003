/*
 * Implements DelayingProxy and LoadedMachine. The constructor binds a listener to a loopback port
 * the kernel picks, opens a wake pipe and starts serve() on its own thread. serve() runs one poll
 * loop over the pipe, the listener and each link's two sockets. Client bytes go to the server at
 * once, while server bytes queue in the link with a due time and are written to the client once
 * due. The destructor writes to the pipe so serve() returns, and the thread is joined before the
 * descriptors close.
 */
#include "support/delayingproxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tz::test {

namespace {

using Clock = std::chrono::steady_clock;

// Resets to -1 so a second call on the same variable does nothing.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Writes all of `data`; false when the peer is gone.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // When the socket has no room, waits up to 100 ms for POLLOUT and retries; any other
            // error means the peer is gone.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd wait{fd, POLLOUT, 0};
                ::poll(&wait, 1, 100);
                continue;
            }
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Turns off Nagle's batching so each forwarded chunk leaves when written, adding no wait beyond
// m_delay.
void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One client and its connection to the server; the server's replies wait in `held` until due.
struct Link {
    int client = -1;
    int server = -1;
    struct Reply {
        Clock::time_point due;
        std::vector<char> bytes;
    };
    // Queued in arrival order with non-decreasing due times, so only the front needs checking.
    std::deque<Reply> held;
    // Once set, the server is left out of poll (fd -1 is ignored), but the link lives on until
    // `held` drains.
    bool serverClosed = false;

    // Closes both sockets, so a Link must never be copied; serve() keeps links in a std::list,
    // whose elements stay in place.
    ~Link() {
        closeFd(client);
        closeFd(server);
    }
};

} // namespace

DelayingProxy::DelayingProxy(int port, std::chrono::milliseconds delay) : m_target(port), m_delay(delay) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is 0, so bind takes a free port and getsockname reads it back into `address`.
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        closeFd(m_listener);
        throw std::runtime_error("the delaying proxy cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

DelayingProxy::~DelayingProxy() {
    const char stop = 1;
    // The byte makes the pipe readable, serve() returns, and its list of links is destroyed,
    // closing every socket, before join returns.
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    closeFd(m_listener);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

void DelayingProxy::serve() {
    std::list<Link> links;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // Sleep until something arrives or the first held reply is due.
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        for (const Link& link : links) {
            if (link.held.empty())
                continue;
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(link.held.front().due - now).count();
            const int ms = int(std::max<long long>(0, wait));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        // Slot 0 is the pipe and slot 1 the listener, then the client and server of each link in
        // list order; the index walk below relies on this layout.
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Link& link : links) {
            watched.push_back({link.client, POLLIN, 0});
            watched.push_back({link.serverClosed ? -1 : link.server, POLLIN, 0});
        }
        // On EINTR every revents stays 0, so the pass below only delivers replies that are due.
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return;
        if (watched[0].revents)
            return;
        size_t index = 2;
        // index steps by 2 even for erased links, because `watched` was built before any erase.
        for (auto link = links.begin(); link != links.end(); index += 2) {
            bool gone = false;
            if (watched[index].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(link->client, buffer.data(), buffer.size(), 0);
                // A client EOF or failed forward drops the link at once, along with any replies
                // still held.
                if (got <= 0 || !writeAll(link->server, buffer.data(), size_t(got)))
                    gone = true;
            }
            if (!gone && (watched[index + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = ::recv(link->server, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    link->serverClosed = true;
                } else {
                    // Each reply waits its own delay, and never overtakes the one before it.
                    Clock::time_point due = Clock::now() + m_delay;
                    if (!link->held.empty())
                        due = std::max(due, link->held.back().due);
                    link->held.push_back({due, std::vector<char>(buffer.begin(), buffer.begin() + got)});
                }
            }
            // writeAll may block here, holding up every other link until it returns.
            while (!gone && !link->held.empty() && link->held.front().due <= Clock::now()) {
                const std::vector<char>& bytes = link->held.front().bytes;
                if (!writeAll(link->client, bytes.data(), bytes.size()))
                    gone = true;
                link->held.pop_front();
            }
            // The server has closed and everything is delivered, so closing the client passes on
            // the EOF.
            if (!gone && link->serverClosed && link->held.empty())
                gone = true;
            link = gone ? links.erase(link) : std::next(link);
        }
        // New connections after the known ones, which the poll above watched.
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in target{};
                target.sin_family = AF_INET;
                target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                target.sin_port = htons(uint16_t(m_target));
                if (server >= 0 &&
                    ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
                    noDelay(client);
                    noDelay(server);
                    Link& link = links.emplace_back();
                    link.client = client;
                    link.server = server;
                } else {
                    int c = client, s = server;
                    closeFd(c);
                    closeFd(s);
                }
            }
        }
    }
}

LoadedMachine::LoadedMachine() {
    // hardware_concurrency() may return 0, which still gives one thread.
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        m_threads.emplace_back([this] {
            // volatile keeps the counting loop from being optimized away.
            volatile unsigned long long counted = 0;
            while (!m_stop.load(std::memory_order_relaxed))
                counted = counted + 1;
        });
    }
}

LoadedMachine::~LoadedMachine() {
    m_stop = true;
    for (std::thread& thread : m_threads)
        thread.join();
}

} // namespace tz::test
