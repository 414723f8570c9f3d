/*
 * Replaces the global operator new and delete so that every block passes through allocate and
 * deallocate. These keep process-wide counts of live blocks and bytes, a per-thread count of
 * allocations, and an optional per-thread point after which allocation fails. Each block's size
 * sits in a header in front of the returned pointer, so deallocate subtracts exactly what allocate
 * added. While recording is on, every allocation and deletion appends its signed size to a fixed
 * array, which stopRecordingSizes copies out.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Every block carries its size in a header in front of it, so deletion knows how many
// bytes go; the header keeps the block aligned as operator new must (16 bytes).
constexpr size_t headerSize = 16;
static_assert (headerSize >= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "header keeps the alignment");

std::atomic<int64_t> liveBlocks { 0 };
std::atomic<int64_t> liveBytes { 0 };
thread_local int64_t threadAllocations = 0;
// -1 turns failing off; 0 makes each allocation fail; a positive n counts down once per successful
// allocation. Example: after failThreadAllocationsAfter (2), two allocations succeed (2, then 1,
// then 0), and the third and every later one fail until the value is reset.
thread_local int64_t threadFailAfter = -1;

constexpr int maxRecorded = 8192;
std::atomic<bool> recording { false };
std::atomic<int> recordedCount { 0 };
int64_t recorded[maxRecorded];

void record (int64_t event) noexcept
{
    if (recording.load (std::memory_order_relaxed))
    {
        // fetch_add gives each event its own slot, even across threads. The count keeps rising
        // past maxRecorded, so later events are dropped, and stopRecordingSizes clamps with min.
        const int i = recordedCount.fetch_add (1, std::memory_order_relaxed);
        if (i < maxRecorded)
            recorded[i] = event;
    }
}

void* allocate (size_t size, bool nothrow)
{
    // This is counted before the failure check, so a refused allocation still adds to
    // threadAllocationCount.
    ++threadAllocations;
    if (threadFailAfter == 0)
    {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    if (threadFailAfter > 0)
        --threadFailAfter;

    auto* raw = static_cast<unsigned char*> (std::malloc (size + headerSize));
    if (raw == nullptr)
    {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    // The size goes into the first bytes of the header; the caller's block starts headerSize bytes
    // past raw.
    std::memcpy (raw, &size, sizeof (size));
    liveBlocks.fetch_add (1, std::memory_order_relaxed);
    liveBytes.fetch_add ((int64_t) size, std::memory_order_relaxed);
    record ((int64_t) size);
    return raw + headerSize;
}

void deallocate (void* p) noexcept
{
    if (p == nullptr)
        return;
    // This holds only for pointers that allocate returned: it steps back to the header to read the
    // stored size.
    auto* raw = static_cast<unsigned char*> (p) - headerSize;
    size_t size;
    std::memcpy (&size, raw, sizeof (size));
    liveBlocks.fetch_sub (1, std::memory_order_relaxed);
    liveBytes.fetch_sub ((int64_t) size, std::memory_order_relaxed);
    record (-(int64_t) size);
    std::free (raw);
}
}

namespace ta_test
{
LiveAllocations liveAllocations() noexcept
{
    return { liveBlocks.load(), liveBytes.load() };
}

int64_t threadAllocationCount() noexcept { return threadAllocations; }

void failThreadAllocationsAfter (int64_t n) noexcept { threadFailAfter = n < 0 ? -1 : n; }

void startRecordingSizes() noexcept
{
    // The count is reset before recording is switched on, so the first event lands in slot 0.
    recordedCount.store (0);
    recording.store (true);
}

std::vector<int64_t> stopRecordingSizes()
{
    recording.store (false);
    const int n = std::min (recordedCount.load(), maxRecorded);
    return std::vector<int64_t> (recorded, recorded + n);
}
}

void* operator new (size_t size)                                  { return allocate (size, false); }
void* operator new[] (size_t size)                                { return allocate (size, false); }
void* operator new (size_t size, const std::nothrow_t&) noexcept   { return allocate (size, true); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocate (size, true); }
void operator delete (void* p) noexcept                           { deallocate (p); }
void operator delete[] (void* p) noexcept                         { deallocate (p); }
// The sized forms ignore the size they are given and rely on the header, like every other delete
// here.
void operator delete (void* p, size_t) noexcept                   { deallocate (p); }
void operator delete[] (void* p, size_t) noexcept                 { deallocate (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept    { deallocate (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept  { deallocate (p); }
