// The process-wide log: JUCE's current logger from the first user on, lines in the file only
// while a user lives, a capture over it, and threads that outlive every processor writing while
// the last user closes the log.
#include <gtest/gtest.h>

#include "ta_juce_helpers/core/TaJuceProcessLog.h"
#include "support/TaLogCapture.h"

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

TEST (ProcessLog, LinesReachTheFileOnlyWhileAUserLives)
{
    auto user = std::make_unique<TaJuceProcessLog::User> ("VST3");
    const auto file = TaJuceProcessLog::getLogFile();
    ASSERT_TRUE (file.existsAsFile());
    auto* const logger = juce::Logger::getCurrentLogger();
    ASSERT_NE (logger, nullptr);

    juce::Logger::writeToLog ("first line while open");
    user.reset();
    EXPECT_EQ (TaJuceProcessLog::getLogFile(), juce::File());

    // The logger stays JUCE's current one, for threads that still write; the file gets nothing.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), logger);
    juce::Logger::writeToLog ("a line while the log is closed");

    // Opened again: the same file and logger, no second banner.
    user = std::make_unique<TaJuceProcessLog::User> ("VST3");
    EXPECT_EQ (TaJuceProcessLog::getLogFile(), file);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), logger);
    juce::Logger::writeToLog ("second line while open");
    user.reset();

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("first line while open"));
    EXPECT_TRUE (text.contains ("second line while open"));
    EXPECT_FALSE (text.contains ("a line while the log is closed"));

    const juce::String banner ("TestProduct v0.1.0.0 VST3 ");
    EXPECT_NE (text.indexOf (banner), -1);
    EXPECT_EQ (text.indexOf (banner), text.lastIndexOf (banner));
}

TEST (ProcessLog, ACaptureMadeWhileOpenKeepsItsLinesAfterTheLastUser)
{
    auto user = std::make_unique<TaJuceProcessLog::User> ("VST3");
    auto* const logger = juce::Logger::getCurrentLogger();
    {
        ta_test::LogCapture capture;
        user.reset();
        juce::Logger::writeToLog ("WARNING: after the last user");
        EXPECT_TRUE (capture.contains ("after the last user"));
    }
    EXPECT_EQ (juce::Logger::getCurrentLogger(), logger);
}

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
