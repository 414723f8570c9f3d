#pragma once

// The lines that the process-wide log "TaLog.log" (which every processor makes JUCE's current
// logger) received while a test ran, read back from its file.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace tatest
{
/** Remembers where the process-wide log's file ends; lines() gives what was appended since. */
class ProcessLogLines
{
public:
    ProcessLogLines() : m_start (file().getSize()) {}

    /** <scratch home>/.config/TARVO Audio/TaLog.log */
    static juce::File file()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("TARVO Audio").getChildFile ("TaLog.log");
    }

    /** The text appended since, split where the logger ends its lines (CR LF). A CR or LF
        inside a line's text breaks it into pieces that count as lines of their own. */
    juce::StringArray lines() const
    {
        juce::MemoryBlock data;
        file().loadFileAsData (data);
        const auto start = (size_t) juce::jlimit<juce::int64> (0, (juce::int64) data.getSize(), m_start);
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + start,
                                                  (int) (data.getSize() - start));

        juce::StringArray result;
        result.addTokens (text.replace ("\r\n", "\n").replace ("\r", "\n"), "\n", {});

        if (result.size() > 0 && result[result.size() - 1].isEmpty())
            result.remove (result.size() - 1);

        return result;
    }

    /** The index of the first control character in a line, -1 when it has none. */
    static int firstControlCharacter (const juce::String& line)
    {
        int index = 0;

        for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p, ++index)
        {
            const auto c = *p;

            if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
                return index;
        }

        return -1;
    }

private:
    juce::int64 m_start;
};
} // namespace tatest
