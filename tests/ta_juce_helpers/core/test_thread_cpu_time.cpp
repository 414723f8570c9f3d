// A thread's CPU time read from another thread: it grows while the thread works, hardly moves
// while it waits, and is unreadable once the thread has ended (or for no thread).
#include "ta_juce_helpers/core/TaJuceThreadCpuTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

/** A thread that reports its kernel id, then works (spins) or waits until told to end. */
class Subject
{
public:
    explicit Subject (bool works)
        : m_thread ([this, works]
        {
            m_id = TaJuceThreadCpuTime::currentThreadId();
            if (works)
                while (! m_end.load())
                    m_spins.fetch_add (1, std::memory_order_relaxed);
            else
            {
                std::unique_lock<std::mutex> lock (m_lock);
                m_told.wait (lock, [this] { return m_end.load(); });
            }
        })
    {
        while (m_id.load() == 0)
            std::this_thread::yield();
    }

    ~Subject() { end(); }

    void end()
    {
        {
            const std::lock_guard<std::mutex> lock (m_lock);
            m_end = true;
        }
        m_told.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    TaJuceThreadCpuTime cpuTime() const { return TaJuceThreadCpuTime (m_id.load()); }

private:
    std::atomic<pid_t> m_id { 0 };
    std::atomic<bool> m_end { false };
    std::atomic<long long> m_spins { 0 };
    std::mutex m_lock;
    std::condition_variable m_told;
    std::thread m_thread;
};

/** How much CPU time the thread used while the caller slept `wall`. */
long long usedOver (const TaJuceThreadCpuTime& time, std::chrono::milliseconds wall)
{
    const auto before = time.readNs();
    std::this_thread::sleep_for (wall);
    const auto after = time.readNs();
    EXPECT_GE (before, 0);
    EXPECT_GE (after, before);
    return after - before;
}
} // namespace

TEST (ThreadCpuTime, AWorkingThreadsTimeGrowsAWaitingOnesHardlyMoves)
{
    Subject working (true), waiting (false);

    // A loaded machine gives the working thread a share of a core at least (a few per cent is
    // plenty); the waiting one was woken by nothing.
    EXPECT_GE (usedOver (working.cpuTime(), 400ms), 10'000'000LL);
    EXPECT_LT (usedOver (waiting.cpuTime(), 400ms), 1'000'000LL);
}

TEST (ThreadCpuTime, NoThreadOrAnEndedOneReadsAsUnknown)
{
    EXPECT_EQ (TaJuceThreadCpuTime().readNs(), -1);
    EXPECT_EQ (TaJuceThreadCpuTime (-5).readNs(), -1);

    Subject ended (false);
    const auto time = ended.cpuTime();
    EXPECT_GE (time.readNs(), 0);
    ended.end();
    EXPECT_EQ (time.readNs(), -1);

    EXPECT_GE (TaJuceThreadCpuTime (TaJuceThreadCpuTime::currentThreadId()).readNs(), 0);
}
