#pragma once

// Collects the lines written to JUCE's current logger while a capture exists.

#include <juce_core/juce_core.h>

#include <mutex>

namespace ta_test
{
class LogCapture : public juce::Logger
{
public:
    LogCapture() : m_previous (juce::Logger::getCurrentLogger())     { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override                                           { juce::Logger::setCurrentLogger (m_previous); }

    void logMessage (const juce::String& message) override
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        m_lines.add (message);
    }

    juce::StringArray getLines() const
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        return m_lines;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        m_lines.clear();
    }

private:
    juce::Logger* m_previous;
    mutable std::mutex m_mutex;
    juce::StringArray m_lines;
};

/** A fresh, empty folder inside this test process's scratch folder. */
inline juce::File makeScratchFolder (const juce::String& label)
{
    const auto scratch = juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", "/tmp");
    auto base = juce::File (scratch).getChildFile ("scratch");
    base.createDirectory();
    auto folder = base.getNonexistentChildFile (label, "", false);
    folder.createDirectory();
    return folder;
}

/** Polls the condition until it holds or the (generous) time-out passes; true when it held. */
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        juce::Thread::sleep (2);
    }

    return true;
}
} // namespace ta_test
