#pragma once

// Helpers shared by the settings-store and registry-settings tests.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace settings_test
{
/** Collects every line written to the JUCE logger while it exists. */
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

    /** Lines that start with "WARNING:" or "ERROR:". */
    juce::StringArray getProblems() const
    {
        juce::StringArray result;

        for (auto& line : getLines())
            if (line.startsWith ("WARNING:") || line.startsWith ("ERROR:"))
                result.add (line);

        return result;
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
    const char* scratch = std::getenv ("TA_TEST_SCRATCH");
    auto base = juce::File (juce::String (scratch != nullptr ? scratch : "/tmp")).getChildFile ("settings-tests");
    base.createDirectory();
    auto folder = base.getNonexistentChildFile (label, "", false);
    folder.createDirectory();
    return folder;
}

inline juce::MemoryBlock bytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

/** Writes the bytes in place (an empty string leaves an empty file). */
inline bool writeRawFile (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    std::FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (f == nullptr)
        return false;

    const bool ok = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose (f) == 0 && ok;
}

inline std::string readRawFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace settings_test
