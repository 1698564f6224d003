#pragma once

#include "platform/db/encrypteddatabase.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <QFileInfo>
#include <QString>

namespace tz::test {

// The moments of the background writes of one file, as the database's write observer sees them: the
// test waits for them, or holds the writer, instead of hoping for an order.
class WriteMoments {
    using Step = tz::db::EncryptedDatabase::WriteStep;

public:
    explicit WriteMoments(const QString& file) : m_name(QFileInfo(file).fileName()) {
        tz::db::EncryptedDatabase::setWriteObserver([this](const QString& path, Step step) {
            if (QFileInfo(path).fileName() == m_name)
                seen(step);
        });
    }
    ~WriteMoments() { tz::db::EncryptedDatabase::setWriteObserver({}); }
    WriteMoments(const WriteMoments&) = delete;
    WriteMoments& operator=(const WriteMoments&) = delete;

    // The next write starts only once a caller has waited for the writer after this call.
    void holdTheWriterUntilACallerWaits() {
        const std::lock_guard lock(m_mutex);
        m_holdUntil = m_callersWaited + 1;
    }
    // What waits until the writer has ended a write after this call: call it before the write can
    // start, and the returned function to wait.
    std::function<void()> untilTheNextWriteEnds() {
        const std::lock_guard lock(m_mutex);
        const int before = m_written;
        return [this, before] {
            std::unique_lock waiting(m_mutex);
            m_moved.wait(waiting, [&] { return m_written > before; });
        };
    }

private:
    void seen(Step step) {
        std::unique_lock lock(m_mutex);
        switch (step) {
        case Step::CallerWaits:
            ++m_callersWaited;
            break;
        case Step::Writing:
            m_moved.wait(lock, [&] { return m_callersWaited >= m_holdUntil; });
            break;
        case Step::Written:
            ++m_written;
            break;
        }
        m_moved.notify_all();
    }

    const QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_moved;
    int m_holdUntil = 0;
    int m_callersWaited = 0;
    int m_written = 0;
};

} // namespace tz::test
