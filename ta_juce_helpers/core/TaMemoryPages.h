#pragma once

#include <cstddef>

namespace ta
{
/** Makes the system back every page of [data, data + bytes) with memory now, on the calling
    thread, by writing one zero byte per page.

    Fresh large allocations are mapped lazily: a page gets memory at its first write, and that
    first write stops the writing thread for a page fault. Memory that an audio thread will
    write (delay lines, capture buffers) is touched with this where it is allocated, off the
    audio thread. A compiler may turn an allocation followed by clearing into calloc, which
    leaves the pages untouched; the volatile writes here cannot be removed or merged.
    Call it before the memory holds anything: the first byte of each page becomes zero. */
inline void touchPagesForWriting (void* data, size_t bytes) noexcept
{
    constexpr size_t step = 4096;   // no larger than any page size in use
    auto* p = static_cast<volatile unsigned char*> (data);

    if (p == nullptr)
        return;

    for (size_t i = 0; i < bytes; i += step)
        p[i] = 0;

    if (bytes > 0)
        p[bytes - 1] = 0;
}
} // namespace ta
