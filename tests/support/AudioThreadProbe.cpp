/*
 * Counts, per thread and only while a ScopedCounting is alive, the heap allocations, lock and
 * condition waits, yields, sleeps, semaphore waits and page faults that code makes. Without a
 * sanitizer it replaces malloc and its relatives and forwards them to glibc's __libc_ entry
 * points. Under a sanitizer it installs the sanitizer's malloc hook instead. Unless it runs under
 * ThreadSanitizer, it also replaces the pthread lock and wait calls, sched_yield, nanosleep,
 * usleep and sem_wait, and forwards them to the definitions found through dlsym (RTLD_NEXT).
 * Results build up in thread-local totals, which threadCounts reads and resetThreadCounts clears.
 */
#include "support/AudioThreadProbe.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define TA_PROBE_SANITIZED 1
 #endif
 #if __has_feature (thread_sanitizer)
  #define TA_PROBE_TSAN 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TA_PROBE_SANITIZED 1
#endif
#if defined (__SANITIZE_THREAD__)
 #define TA_PROBE_TSAN 1
#endif

#if TA_PROBE_SANITIZED
// The sanitizers' allocation hooks (declared here: GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                         void (*freeHook) (const volatile void*));
#endif

namespace
{
// Static TLS of the executable: reading it never allocates.
thread_local bool counting = false;
// Totals build up across any number of counting scopes until resetThreadCounts clears them.
thread_local ta_test::ThreadCounts totals;

inline void countAllocation (size_t bytes) noexcept
{
    if (counting)
    {
        ++totals.allocations;
        totals.allocatedBytes += (int64_t) bytes;
    }
}

// Condition waits count as locks; yields, sleeps and sem_wait count as waits.
inline void countLock() noexcept  { if (counting) ++totals.locks; }
inline void countWait() noexcept  { if (counting) ++totals.waits; }

// RUSAGE_THREAD reports the faults of the calling thread alone, so other threads' faults never
// enter the totals.
void readFaults (int64_t& minor, int64_t& major) noexcept
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    minor = usage.ru_minflt;
    major = usage.ru_majflt;
}

#if TA_PROBE_SANITIZED
void mallocHook (const volatile void*, size_t size) { countAllocation (size); }
void freeHook (const volatile void*) {}

// Calling the installer in a namespace-scope initializer puts the hooks in place during static
// initialization, before main. The free hook does nothing, because only allocations are counted.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
#endif

#if ! TA_PROBE_TSAN
// RTLD_NEXT finds the next definition of the name after this object in lookup order. Forwarding to
// it reaches the library's own function, not these replacements, so the calls do not recurse.
template <typename Fn>
Fn next (const char* name) noexcept
{
    return reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
}

// Resolved before main (the resolution itself may allocate, which is not counted then).
struct RealFunctions
{
    int (*mutexLock) (pthread_mutex_t*) = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    int (*mutexTryLock) (pthread_mutex_t*) = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    int (*mutexTimedLock) (pthread_mutex_t*, const timespec*) = next<int (*) (pthread_mutex_t*, const timespec*)> ("pthread_mutex_timedlock");
    int (*rdLock) (pthread_rwlock_t*) = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    int (*wrLock) (pthread_rwlock_t*) = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*) = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    int (*condTimedWait) (pthread_cond_t*, pthread_mutex_t*, const timespec*) = next<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> ("pthread_cond_timedwait");
    int (*yield)() = next<int (*)()> ("sched_yield");
    int (*sleep) (const timespec*, timespec*) = next<int (*) (const timespec*, timespec*)> ("nanosleep");
    int (*usleep) (useconds_t) = next<int (*) (useconds_t)> ("usleep");
    int (*semWait) (sem_t*) = next<int (*) (sem_t*)> ("sem_wait");
};

// The function-local static is built once, on the first call, and its initialization is
// thread-safe under the language rules.
const RealFunctions& real() noexcept
{
    static const RealFunctions functions;
    return functions;
}

// This reference is never read; it only makes the first resolution happen at static
// initialization, not inside a counted scope.
[[maybe_unused]] const RealFunctions& resolvedEarly = real();
#endif
} // namespace

namespace ta_test
{
// The outer state is saved so that scopes can nest; only the outermost one turns counting off
// again.
ScopedCounting::ScopedCounting() noexcept
    : m_wasCounting (counting)
{
    readFaults (m_minor0, m_major0);
    counting = true;
}

ScopedCounting::~ScopedCounting()
{
    counting = m_wasCounting;
    int64_t minor, major;
    readFaults (minor, major);
    // Only the outermost scope adds faults, so nested scopes do not count them twice. Example: an
    // outer scope that sees 10 faults, 3 of them during an inner scope, adds 10, not 13.
    if (! m_wasCounting)
    {
        totals.minorFaults += minor - m_minor0;
        totals.majorFaults += major - m_major0;
    }
}

ThreadCounts threadCounts() noexcept    { return totals; }
void resetThreadCounts() noexcept       { totals = {}; }

// Under ThreadSanitizer the lock and wait calls are not replaced, so locks and waits stay at zero.
bool locksCounted() noexcept
{
#if TA_PROBE_TSAN
    return false;
#else
    return true;
#endif
}

// This returns false in any sanitized build, where fault counts are not to be relied on.
bool faultsMeaningful() noexcept
{
#if TA_PROBE_SANITIZED
    return false;
#else
    return true;
#endif
}

// alloca reserves the given number of bytes in this frame, and the loop writes one byte every
// 1024, touching each page of that stack range once. noinline keeps the alloca in its own frame,
// which is released on return.
__attribute__ ((noinline)) void warmThreadStack (int bytes) noexcept
{
    auto* stack = static_cast<volatile char*> (__builtin_alloca ((size_t) bytes));
    for (int i = 0; i < bytes; i += 1024)
        stack[i] = 0;
}
}

//==============================================================================
// The replacements. Allocation goes to glibc's own entry points.
#if ! TA_PROBE_SANITIZED
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);

// Each replacement counts the requested bytes and then forwards the call; free is not counted.
void* malloc (size_t size)                        { countAllocation (size); return __libc_malloc (size); }
// The counted amount is n * size, the bytes requested.
void* calloc (size_t n, size_t size)              { countAllocation (n * size); return __libc_calloc (n, size); }
void* realloc (void* p, size_t size)              { countAllocation (size); return __libc_realloc (p, size); }
void free (void* p)                               { __libc_free (p); }
void* memalign (size_t alignment, size_t size)    { countAllocation (size); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { countAllocation (size); return __libc_memalign (alignment, size); }
void* valloc (size_t size)                        { countAllocation (size); return __libc_valloc (size); }
void* pvalloc (size_t size)                       { countAllocation (size); return __libc_pvalloc (size); }

// The request is counted before the alignment check. An alignment that is not a power of two and a
// multiple of sizeof (void*) gives EINVAL and allocates nothing. A null result for size 0 still
// succeeds.
int posix_memalign (void** result, size_t alignment, size_t size)
{
    countAllocation (size);
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr && size != 0)
        return ENOMEM;
    *result = p;
    return 0;
}
}
#endif

#if ! TA_PROBE_TSAN
extern "C"
{
// Each replacement counts first and then forwards to the function resolved in real().
int pthread_mutex_lock (pthread_mutex_t* m)                          { countLock(); return real().mutexLock (m); }
int pthread_mutex_trylock (pthread_mutex_t* m)                       { countLock(); return real().mutexTryLock (m); }
int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)  { countLock(); return real().mutexTimedLock (m, t); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l)                      { countLock(); return real().rdLock (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l)                      { countLock(); return real().wrLock (l); }
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)        { countLock(); return real().condWait (c, m); }
int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) { countLock(); return real().condTimedWait (c, m, t); }
int sched_yield()                                                    { countWait(); return real().yield(); }
int nanosleep (const timespec* t, timespec* rem)                     { countWait(); return real().sleep (t, rem); }
int usleep (useconds_t us)                                           { countWait(); return real().usleep (us); }
int sem_wait (sem_t* s)                                              { countWait(); return real().semWait (s); }
}
#endif
