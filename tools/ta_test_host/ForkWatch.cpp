/*
 * Counts forks process-wide through a pthread_atfork prepare handler that get() installs once. The
 * handler bumps atomic counters in a heap Record that is never freed, and stores the forking
 * thread's name and main-thread flag in the first 16 slots. describe() reads those slots back, up
 * to the current count.
 */
#include "ForkWatch.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tahost
{

namespace
{
constexpr int maxNamed = 16;

struct Record
{
    std::atomic<int> forks { 0 }, onMainThread { 0 };
    // 17 bytes: PR_GET_NAME writes at most 16 bytes including the terminator, so each name always
    // ends in a zero.
    char names[maxNamed][17] {};
    bool main[maxNamed] {};
};

Record& record()
{
    static auto* const r = new Record();   // read by the fork handler as long as the process lives
    return *r;
}

/** Runs on the forking thread, before the fork. */
void beforeFork()
{
    auto& r = record();
    // The kernel thread id equals the process id only on the thread that started the process.
    const bool onMain = (pid_t) syscall (SYS_gettid) == getpid();
    const int n = r.forks.fetch_add (1);

    if (onMain)
        r.onMainThread.fetch_add (1);

    // Forks past the 16th are counted but not named.
    if (n < maxNamed)
    {
        prctl (PR_GET_NAME, r.names[n], 0, 0, 0);
        r.main[n] = onMain;
    }
}
} // namespace

ForkWatch& ForkWatch::get()
{
    static ForkWatch* const watch = []
    {
        record();
        pthread_atfork (beforeFork, nullptr, nullptr);
        return new ForkWatch();
    }();
    return *watch;
}

int ForkWatch::getForks() const noexcept            { return record().forks.load(); }
int ForkWatch::getForksOnMainThread() const noexcept { return record().onMainThread.load(); }

juce::String ForkWatch::describe() const
{
    auto& r = record();
    juce::StringArray names;

    for (int i = 0; i < juce::jmin (maxNamed, r.forks.load()); ++i)
        names.add (juce::String (r.main[i] ? "main thread: " : "other: ") + juce::String (r.names[i]));

    return names.isEmpty() ? juce::String ("none") : names.joinIntoString ("; ");
}

void ForkWatch::reset() noexcept
{
    auto& r = record();
    r.forks = 0;
    r.onMainThread = 0;
}

} // namespace tahost
