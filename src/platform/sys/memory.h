#pragma once

#include <cstddef>
#include <QByteArray>

namespace tz::sys {

// A large buffer about to be filled whole (an unpacked table, a deciphered database image): asks the
// system to back it with large pages where it can, so that filling it takes one page fault for every
// 2 MiB instead of one for every 4 KiB. Fresh memory is faulted in page by page, and on a busy or
// virtualised machine each fault costs tens of microseconds: for a buffer of tens of megabytes that
// is more than filling it. Only the part of the buffer that spans whole large pages is concerned;
// nothing changes where the system has no large pages for it (it is only advice).
void preferLargePages(void* data, std::size_t size);

// A QByteArray of `size` bytes (uninitialised) with room for `capacity`, its memory advised as
// above when it is large.
QByteArray largeBuffer(qsizetype size, qsizetype capacity);

} // namespace tz::sys
