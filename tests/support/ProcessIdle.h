#pragma once

// What a process costs while it idles: its CPU time, and a message loop run as a host runs it.
// Shared by bench_idle_editors and the test host's editor_idle check.

#include <juce_events/juce_events.h>

#include <sys/resource.h>

namespace juce
{
// JUCE's Linux message loop: one event, waiting for it (declared by JUCE only inside its module).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tatest
{
/** CPU time of every thread of this process so far, in seconds. */
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** The message loop as a host runs it while nothing happens: waiting for the next event
    (JUCE's runDispatchLoopUntil polls every millisecond instead, a cost of its own). */
inline void runMessageLoopFor (double seconds)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}
} // namespace tatest
