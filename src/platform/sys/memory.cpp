/*
 * Asks the system to back large, wholly filled buffers with 2 MiB pages. preferLargePages advises
 * only the whole large pages inside a range. largeBuffer reserves a QByteArray and advises its
 * capacity. LargeBlock maps anonymous memory one large page bigger than needed so that its data
 * can start on a page boundary, and unmaps all of it when destroyed.
 */
#include "platform/sys/memory.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace tz::sys {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;

// Rounds up to a multiple of 2 MiB with a mask, which works because kLargePage is a power of two:
// 0x201000 becomes 0x400000, and an aligned value stays as it is.
std::uintptr_t roundUp(std::uintptr_t value) {
    return (value + kLargePage - 1) & ~(kLargePage - 1);
}

} // namespace

void preferLargePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = roundUp(start);
    // Rounding the end down keeps partial pages out. For start 0x1000 and 3 MiB, first is 0x200000
    // and end is 0x301000 masked to 0x200000, so nothing is advised.
    const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first,
                  MADV_HUGEPAGE); // advice: a refusal changes nothing
#else
    (void)data;
    (void)size;
#endif
}

QByteArray largeBuffer(qsizetype size, qsizetype capacity) {
    QByteArray bytes;
    bytes.reserve(std::max(size, capacity));
    bytes.resize(size);
    // A capacity under one large page cannot span a whole one.
    if (bytes.capacity() >= qsizetype(kLargePage))
        preferLargePages(bytes.data(), std::size_t(bytes.capacity()));
    return bytes;
}

std::shared_ptr<LargeBlock> LargeBlock::allocate(std::size_t size) {
    // A large page more than needed, so that the block can start on one.
    const std::size_t rounded = roundUp(std::max<std::size_t>(size, 1));
    // The extra page leaves room for `rounded` bytes after the mapping's start is rounded up.
    const std::size_t mappingSize = rounded + kLargePage;
    void* mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    auto* data = reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(mapping)));
#ifdef MADV_HUGEPAGE
    ::madvise(data, rounded, MADV_HUGEPAGE); // advice: a refusal changes nothing
#endif
    // Keeps the unaligned mapping and its size for munmap, apart from the aligned data handed out.
    return std::shared_ptr<LargeBlock>(new LargeBlock(mapping, mappingSize, data, size));
}

LargeBlock::~LargeBlock() {
    ::munmap(m_mapping, m_mappingSize);
}

} // namespace tz::sys
