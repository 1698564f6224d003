#pragma once

#include <cstddef>
#include <memory>
#include <QByteArray>

namespace tz::sys {

// Large buffers that are filled whole (an unpacked table, a deciphered database image) are asked of
// the system in large pages where it has them, so that filling one takes a page fault for every
// 2 MiB instead of one for every 4 KiB: fresh memory is faulted in page by page, and on a busy or
// virtualised machine each fault costs tens of microseconds, for a buffer of tens of megabytes more
// than filling it. It is only advice: nothing changes where the system has no large pages for it.

// Advises the part of [data, data + size) that spans whole large pages.
void preferLargePages(void* data, std::size_t size);

// A QByteArray of `size` bytes (uninitialised) with room for `capacity`, its memory advised as
// above when it is large (all but its first and last partial large page).
QByteArray largeBuffer(qsizetype size, qsizetype capacity);

// A block of memory of its own, aligned on large pages and advised whole; zero-filled. Throws
// std::bad_alloc when the system has no memory for it.
class LargeBlock {
public:
    static std::shared_ptr<LargeBlock> allocate(std::size_t size);
    ~LargeBlock();
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    LargeBlock(void* mapping, std::size_t mappingSize, char* data, std::size_t size)
        : m_mapping(mapping), m_mappingSize(mappingSize), m_data(data), m_size(size) {}
    void* m_mapping;
    std::size_t m_mappingSize;
    char* m_data;
    std::size_t m_size;
};

} // namespace tz::sys
