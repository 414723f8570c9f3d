// Work told from waiting by a thread's CPU time: a thread that spins is at work however far
// apart the looks are; one that polls every 2 ms (as a stalled driver's test stand-in does) or
// blocks is not, even when a loaded machine spaces the looks out; the looking thread never
// counts.
#include "ta_juce_helpers/core/TaJuceThreadCpuTime.h"
#include "ta_juce_helpers/core/TaJuceThreadsAtWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
enum class ThreadKind { spins, polls, blocks };

/** A thread of one kind, until the object goes. */
class WatchedThread
{
public:
    explicit WatchedThread (ThreadKind kind)
        : m_thread ([this, kind]
        {
            m_id = TaJuceThreadCpuTime::currentThreadId();
            while (! m_end.load())
            {
                if (kind == ThreadKind::spins)
                    m_spins.fetch_add (1, std::memory_order_relaxed);
                else
                    std::this_thread::sleep_for (std::chrono::milliseconds (kind == ThreadKind::polls ? 2 : 20));
            }
        })
    {
        while (m_id.load() == 0)
            std::this_thread::yield();
    }

    ~WatchedThread()
    {
        m_end = true;
        m_thread.join();
    }

    pid_t id() const { return m_id.load(); }

private:
    std::atomic<pid_t> m_id { 0 };
    std::atomic<bool> m_end { false };
    std::atomic<long long> m_spins { 0 };
    std::thread m_thread;
};
} // namespace

TEST (ThreadsAtWork, ASpinningThreadIsAtWorkOneThatPollsOrBlocksIsNotHoweverFarApartTheLooks)
{
    struct Case { ThreadKind kind; int lookGapMs; bool atWork; const char* what; };
    const Case cases[] = {
        { ThreadKind::spins,  50,   true,  "spins, looks 50 ms apart" },
        { ThreadKind::spins,  600,  true,  "spins, looks 600 ms apart" },
        { ThreadKind::polls,  50,   false, "polls every 2 ms, looks 50 ms apart" },
        { ThreadKind::polls,  600,  false, "polls every 2 ms, looks 600 ms apart" },
        { ThreadKind::blocks, 600,  false, "sleeps, looks 600 ms apart" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WatchedThread subject (c.kind);
        TaJuceThreadsAtWork threads;
        const pid_t ids[] = { subject.id() };
        EXPECT_FALSE (threads.look (ids, 1)) << "the first look has nothing to compare with";

        // Three looks: a spinning thread is at work in each, a polling one in none.
        int atWork = 0;
        for (int look = 0; look < 3; ++look)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (c.lookGapMs));
            atWork += threads.look (ids, 1) ? 1 : 0;
        }
        EXPECT_EQ (atWork, c.atWork ? 3 : 0);
    }
}

TEST (ThreadsAtWork, TheLookingThreadAndAThreadThatChangedPlaceDoNotCount)
{
    TaJuceThreadsAtWork threads;
    const pid_t self[] = { TaJuceThreadCpuTime::currentThreadId() };
    threads.look (self, 1);
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds (100);
    while (std::chrono::steady_clock::now() < spinUntil) {}
    EXPECT_FALSE (threads.look (self, 1)) << "the caller's own work";

    // A spinning thread seen first at a place that held another: compared from its next look.
    WatchedThread spinning (ThreadKind::spins);
    const pid_t other[] = { spinning.id() };
    EXPECT_FALSE (threads.look (other, 1));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_TRUE (threads.look (other, 1));
}
