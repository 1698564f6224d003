#pragma once

// Entries that are not regular files (a FIFO, a socket, a device), put where one of the program's files
// should be, and a watchdog that keeps a test from hanging on one of them: a FIFO opened by a program
// waits for the other end for ever, so after a while the watchdog opens that end itself, and the test
// is told that it had to.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tz::test {

enum class Special {
    Fifo,
    Socket,
    Device, // a character device like /dev/null: only root can make one
};

inline const char* specialName(Special kind) {
    switch (kind) {
    case Special::Fifo:
        return "FIFO";
    case Special::Socket:
        return "socket";
    case Special::Device:
        return "dispositivo";
    }
    return "?";
}

// The kinds this test run can make.
inline std::vector<Special> makeableSpecials() {
    std::vector<Special> kinds{Special::Fifo, Special::Socket};
    if (::geteuid() == 0)
        kinds.push_back(Special::Device);
    return kinds;
}

// Makes `kind` at `path` (nothing may be there). False when it could not be made.
inline bool makeSpecial(Special kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Special::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Special::Socket: {
        // A socket's name must be short: it is bound through the descriptor of its folder.
        const QFileInfo info(path);
        const int folder =
            ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return false;
        const QByteArray shortName =
            "/proc/self/fd/" + QByteArray::number(folder) + '/' + QFile::encodeName(info.fileName());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The socket's name stays in the folder after the socket is closed.
        const bool made = std::size_t(shortName.size()) < sizeof address.sun_path && fd >= 0 &&
                          (std::copy(shortName.cbegin(), shortName.cend(), address.sun_path),
                           ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        if (fd >= 0)
            ::close(fd);
        ::close(folder);
        return made;
    }
    case Special::Device:
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    }
    return false;
}

// While it lives, every FIFO given to watch() that a step keeps waiting on for longer than `patience`
// gets its other end opened, so that the step goes on; hung() then says which ones.
class HangWatch {
public:
    explicit HangWatch(std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_patience(patience), m_thread([this] { run(); }) {}
    ~HangWatch() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
        for (int fd : m_opened)
            ::close(fd);
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // Starts watching `fifo` from now.
    void watch(const QString& fifo) {
        const std::lock_guard lock(m_mutex);
        m_watched.push_back({fifo, std::chrono::steady_clock::now() + m_patience});
        m_changed.notify_all();
    }
    // Stops watching (the step is over).
    void settle() {
        const std::lock_guard lock(m_mutex);
        m_watched.clear();
    }
    QStringList hung() const {
        const std::lock_guard lock(m_mutex);
        return m_hung;
    }

private:
    struct Watched {
        QString fifo;
        std::chrono::steady_clock::time_point deadline;
    };

    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_watched.begin(); it != m_watched.end();) {
                if (it->deadline > now) {
                    ++it;
                    continue;
                }
                // Both ends at once, without waiting: whoever waits on either end goes on.
                const int fd =
                    ::open(QFile::encodeName(it->fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    m_opened.push_back(fd);
                m_hung.append(it->fifo);
                it = m_watched.erase(it);
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    std::chrono::milliseconds m_patience;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Watched> m_watched;
    std::vector<int> m_opened;
    QStringList m_hung;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the members above exist
};

} // namespace tz::test
