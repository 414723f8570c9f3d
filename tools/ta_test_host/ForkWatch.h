#pragma once

// The child processes started in the host's process, and the threads that started them.

#include <juce_core/juce_core.h>

namespace tahost
{

/** Counts every fork() in this process from the first get() on (JUCE's ChildProcess forks, in
    the host's JUCE and the plug-in's alike), and notes the name of each forking thread and
    whether it was the process's main thread: the host's message thread, where the host makes
    plug-ins and opens their editors. */
class ForkWatch
{
public:
    /** The watch (installed by the first call; it stays for the process). */
    static ForkWatch& get();

    /** Forks since the last reset. */
    int getForks() const noexcept;
    /** Of them, those on the process's main thread. */
    int getForksOnMainThread() const noexcept;
    /** The names of the threads that forked since the last reset (the first 16), e.g. "main
        thread: ta_test_host; other: Desktop made". */
    juce::String describe() const;

    void reset() noexcept;

private:
    ForkWatch() = default;
};

} // namespace tahost
