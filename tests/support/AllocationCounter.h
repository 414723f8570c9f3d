#pragma once

// Counting replacements of the global operator new and delete (AllocationCounter.cpp), for
// the test binaries that check that hot paths allocate nothing and that objects give back
// every block. Link AllocationCounter.cpp into a test binary of its own: it replaces the
// allocator for the whole process.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ta_test
{
/** Blocks and bytes allocated through operator new and not yet deleted, process-wide. */
struct LiveAllocations
{
    int64_t blocks = 0;
    int64_t bytes = 0;
};

LiveAllocations liveAllocations() noexcept;

/** Allocations made by the calling thread since it started. */
int64_t threadAllocationCount() noexcept;

/** Counts the calling thread's allocations from construction on. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept : m_start (threadAllocationCount()) {}
    int64_t count() const noexcept { return threadAllocationCount() - m_start; }

private:
    int64_t m_start;
};

/** Makes the calling thread's allocations fail (std::bad_alloc) once n more have succeeded;
    a negative n turns this off. */
void failThreadAllocationsAfter (int64_t n) noexcept;

/** Records the sizes of every allocation (positive) and deletion (negative), process-wide,
    while recording is on; up to a fixed number of events. */
void startRecordingSizes() noexcept;
std::vector<int64_t> stopRecordingSizes();
}
