#pragma once

#include "ta_juce_helpers/core/TaJuceThreadsAtWork.h"

#include <chrono>

/** A wait for work that ends by itself (a host's call, the GL driver's first use, a detach under
    way): it goes on until the work deadline, and past it while one of the work's threads is seen
    at work (TaJuceThreadsAtWork, looked at every lookMs, within the last quietMs), until the
    at-work deadline: a loaded machine makes work slow, and what it uses must outlive it.

    The waiting thread asks goesOn between its own short waits. Threads: one object per waiting
    thread.
*/
class TaJuceWorkWait
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int lookMs = 50;
    static constexpr int quietMs = 300;

    TaJuceWorkWait (Clock::time_point workDeadline, Clock::time_point atWorkDeadline) noexcept
        : m_workDeadline (workDeadline), m_atWorkDeadline (atWorkDeadline) {}

    /** Whether the wait goes on now, for work on these threads (by kernel id, 0: none). */
    bool goesOn (const pid_t* threadIds, int count) noexcept;

private:
    Clock::time_point m_workDeadline, m_atWorkDeadline;
    Clock::time_point m_lastLook {}, m_seenAtWork = Clock::now();
    TaJuceThreadsAtWork m_threads;
};
