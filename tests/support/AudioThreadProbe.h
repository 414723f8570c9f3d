#pragma once

// Counts what a thread does that an audio thread must not: take a lock, wait, allocate, and
// fault in a page. Link AudioThreadProbe.cpp into a test binary of its own: it replaces malloc
// and its kin and pthread_mutex_lock and its kin for the whole process. Counting happens only
// on a thread while a ScopedCounting lives on it, so the rest of the process runs as usual.
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer owns the allocator: allocations are
// then counted through its hooks, and locks are not counted (locksCounted() is false).

#include <cstdint>

namespace ta_test
{
/** What the calling thread did while it was counting. */
struct ThreadCounts
{
    int64_t locks = 0;            // pthread mutex and rwlock locks (also try-locks), condition waits
    int64_t waits = 0;            // sched_yield, nanosleep, usleep, semaphore waits
    int64_t allocations = 0;      // malloc, calloc, realloc, aligned allocations (operator new included)
    int64_t allocatedBytes = 0;
    int64_t minorFaults = 0;      // page faults (getrusage, this thread), within ScopedCounting
    int64_t majorFaults = 0;
};

/** Counts on the calling thread from construction to destruction and adds what it saw to
    the thread's totals (threadCounts). Its own getrusage calls lie outside what it counts. */
class ScopedCounting
{
public:
    ScopedCounting() noexcept;
    ~ScopedCounting();

private:
    int64_t m_minor0, m_major0;
    bool m_wasCounting;
};

/** The calling thread's totals over every ScopedCounting so far. */
ThreadCounts threadCounts() noexcept;
void resetThreadCounts() noexcept;

/** False when locks and waits cannot be counted in this build (ThreadSanitizer). */
bool locksCounted() noexcept;

/** False when page faults are not meaningful in this build (a sanitizer touches shadow memory
    on the program's behalf). */
bool faultsMeaningful() noexcept;

/** Touches `bytes` of the calling thread's stack, so that a long-lived thread's stack is
    resident as a host's audio thread's is. */
void warmThreadStack (int bytes = 256 * 1024) noexcept;
}
