#pragma once

// Collects the lines written to JUCE's current logger while a capture exists (the one capture
// of the log in the tests), and the small helpers of tests that need no settings store.

#include <juce_core/juce_core.h>

#include <mutex>

namespace tatest
{
/** Collects every line written to the current JUCE logger while it exists. */
class LogCapture : public juce::Logger
{
public:
    LogCapture() : m_previous (juce::Logger::getCurrentLogger())    { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (m_previous);
    }

    juce::StringArray lines() const
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        return m_lines;
    }

    /** Lines that start with "WARNING:" or "ERROR:". */
    juce::StringArray problems() const
    {
        juce::StringArray result;

        for (auto& line : lines())
            if (line.startsWith ("WARNING:") || line.startsWith ("ERROR:"))
                result.add (line);

        return result;
    }

    bool contains (const juce::String& part) const
    {
        for (auto& line : lines())
            if (line.contains (part))
                return true;
        return false;
    }

    juce::String all() const    { return lines().joinIntoString ("\n"); }

    void clear()
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        m_lines.clear();
    }

protected:
    void logMessage (const juce::String& message) override
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        m_lines.add (message);
    }

private:
    juce::Logger* m_previous;
    mutable std::mutex m_mutex;
    juce::StringArray m_lines;
};
} // namespace tatest

namespace ta_test
{
using tatest::LogCapture;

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
