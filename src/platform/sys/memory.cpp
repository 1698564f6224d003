#include "platform/sys/memory.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

namespace tz::sys {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;

} // namespace

void preferLargePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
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
    if (bytes.capacity() >= qsizetype(kLargePage))
        preferLargePages(bytes.data(), std::size_t(bytes.capacity()));
    return bytes;
}

} // namespace tz::sys
