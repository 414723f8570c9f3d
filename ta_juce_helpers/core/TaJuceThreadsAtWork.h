#pragma once

#include <sys/types.h>

/** Tells work going on from waiting, for a few threads watched by kernel id: between two looks,
    a thread is at work when its CPU time grew by atWorkNs or more, and by atWorkPercent of the
    time between the looks or more (a thread that waits uses a fraction of a percent; one that
    polls every few milliseconds a few per cent on a loaded machine, the wake-ups' own cost;
    looks that a loaded machine spaces out do not turn it into work). A thread at work on a
    machine at load 80 on eight cores still gets a tenth of a core. A loaded machine makes work slow, never CPU-less, so a wait for work that
    is seen at work can go on past a bound meant for a thread that waits.

    The ids are given at every look, by position (0: no thread there); a position whose id
    changed counts from its next look. Reading allocates nothing and takes no lock. Threads: one
    object per waiting thread.
*/
class TaJuceThreadsAtWork
{
public:
    static constexpr int maxThreads = 8;
    static constexpr long long atWorkNs = 1000000;
    static constexpr long long atWorkPercent = 10;

    /** True when one of the threads was at work since the last look; the calling thread is
        never counted (it is the one that waits). */
    bool look (const pid_t* threadIds, int count) noexcept;

private:
    long long m_lastLookNs = -1;
    pid_t m_ids[maxThreads] {};
    long long m_ns[maxThreads] { -1, -1, -1, -1, -1, -1, -1, -1 };
};
