#include "ta_juce_helpers/core/TaJuceHostCall.h"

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
};

Calls& calls()
{
    static auto* const c = new Calls();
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
    ++callsHere;
}

TaJuceHostCall::~TaJuceHostCall()
{
    auto& c = calls();
    {
        const std::lock_guard<std::mutex> lock (c.lock);
        --c.underWay;
        --callsHere;
    }
    c.ended.notify_all();
}

bool TaJuceHostCall::isUnderWayOnThisThread() noexcept
{
    return callsHere > 0;
}

bool TaJuceHostCall::waitForTheOthers (int timeoutMs)
{
    auto& c = calls();
    const int own = callsHere;
    std::unique_lock<std::mutex> lock (c.lock);
    return c.ended.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&c, own] { return c.underWay <= own; });
}
