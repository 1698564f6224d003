#pragma once

#include <atomic>
#include <chrono>
#include <QString>
#include <thread>
#include <vector>

namespace tz::test {

// A slow server in front of the real one: a TCP proxy on 127.0.0.1 that forwards every connection to
// `port` and holds each reply of the server `delay` before passing it on, as a loaded or distant
// server answers. What the client sends goes through at once; the order of the bytes never changes.
// It runs in a thread of its own until it is destroyed.
class DelayingProxy {
public:
    DelayingProxy(int port, std::chrono::milliseconds delay);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    // The port the proxy listens on.
    int port() const { return m_port; }

private:
    void serve();

    int m_target;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1}; // written to stop the thread
    std::thread m_thread;
};

// Every core of the machine busy while it lives: threads that only count, at the test's own priority,
// as other programs keep a school computer busy.
class LoadedMachine {
public:
    LoadedMachine();
    ~LoadedMachine();
    LoadedMachine(const LoadedMachine&) = delete;
    LoadedMachine& operator=(const LoadedMachine&) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace tz::test
