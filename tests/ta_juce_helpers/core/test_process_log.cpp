// The process-wide log: threads that outlive every processor writing while the last user closes
// the log.
#include <gtest/gtest.h>

#include "ta_juce_helpers/core/TaJuceProcessLog.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** Threads that write to JUCE's current logger, as the process-wide threads do, until stopped. */
class LoggingThreads
{
public:
    explicit LoggingThreads (int numThreads)
    {
        for (int i = 0; i < numThreads; ++i)
            m_threads.emplace_back ([this]
            {
                while (! m_stop.load())
                {
                    juce::Logger::writeToLog ("ProcessLogStress: a line of a thread that outlives the processors");
                    ++m_lines;
                }
            });
    }

    ~LoggingThreads()
    {
        m_stop = true;

        for (auto& t : m_threads)
            t.join();
    }

    /** Returns once every thread could have written n more lines. */
    void waitForLines (int n) const
    {
        const auto target = m_lines.load() + n * (int) m_threads.size();

        while (m_lines.load() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_lines { 0 };
    std::vector<std::thread> m_threads;
};
} // namespace

// Several writers, so that at any moment one of them is inside the logger's write and others
// wait at its lock while the last user goes.
TEST (ProcessLogStress, ThreadsWriteWhileTheLastUserCloses)
{
    for (int round = 0; round < 50; ++round)
    {
        auto user = std::make_unique<TaJuceProcessLog::User> ("VST3");
        LoggingThreads writers (3);
        writers.waitForLines (2);
        user.reset();
    }
}
