#include "ta_juce_helpers/core/TaJuceHostCall.h"
#include "ta_juce_helpers/core/TaJuceThreadCpuTime.h"
#include "ta_juce_helpers/core/TaJuceThreadsAtWork.h"
#include "ta_juce_helpers/core/TaJuceWorkWait.h"
#include "ta_juce_helpers/core/TaNeverDestroyed.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
/** The calls under way. Never destroyed: the exit order reads it while exit() runs. */
struct Calls
{
    std::mutex lock;
    std::condition_variable ended;
    int underWay = 0;       // under lock
    pid_t threads[TaJuceThreadsAtWork::maxThreads] {};     // under lock: kernel ids of calls under way (0: free)
};

Calls& calls()
{
    static TaNeverDestroyed<Calls> c;
    return *c;
}

/** Calls under way on the calling thread (a plain int: nothing to destroy). */
thread_local int callsHere = 0;
} // namespace

TaJuceHostCall::TaJuceHostCall()
{
    auto& c = calls();
    const std::lock_guard<std::mutex> lock (c.lock);
    ++c.underWay;
    if (callsHere++ == 0)
    {
        // Watched while at work (a host's calls on more threads than that at once are waited
        // for processEndWaitMs only).
        auto* const end = std::end (c.threads);
        if (auto* slot = std::find (std::begin (c.threads), end, 0); slot != end)
            *slot = TaJuceThreadCpuTime::currentThreadId();
    }
}

TaJuceHostCall::~TaJuceHostCall()
{
    auto& c = calls();
    {
        const std::lock_guard<std::mutex> lock (c.lock);
        --c.underWay;
        if (--callsHere == 0)
        {
            auto* const end = std::end (c.threads);
            if (auto* own = std::find (std::begin (c.threads), end, TaJuceThreadCpuTime::currentThreadId()); own != end)
                *own = 0;
        }
    }
    c.ended.notify_all();
}

bool TaJuceHostCall::isUnderWayOnThisThread() noexcept
{
    return callsHere > 0;
}

bool TaJuceHostCall::waitForTheOthers (int timeoutMs, int atWorkTimeoutMs)
{
    using Clock = TaJuceWorkWait::Clock;
    auto& c = calls();
    const int own = callsHere;
    const auto ended = [&c, own] { return c.underWay <= own; };
    const auto start = Clock::now();
    TaJuceWorkWait work (start + std::chrono::milliseconds (timeoutMs), start + std::chrono::milliseconds (atWorkTimeoutMs));

    std::unique_lock<std::mutex> lock (c.lock);
    while (! ended())
    {
        if (! work.goesOn (c.threads, TaJuceThreadsAtWork::maxThreads))
            return false;
        c.ended.wait_for (lock, std::chrono::milliseconds (TaJuceWorkWait::lookMs), ended);
    }
    return true;
}
