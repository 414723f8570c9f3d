#pragma once

#include <juce_core/juce_core.h>

/** The processor's ring of diagnostic messages that the editor's overlay lists (F9): 20 slots
    of a text of up to 256 characters and a number. Nothing in this product writes to it; a
    writer and the overlay share it under its lock.
*/
class TaJuceDebugMessageRing
{
public:
    static constexpr int numSlots = 20;
    static constexpr int maxTextLength = 256;

    /** Appends a message, replacing the oldest when the ring is full. */
    void add (const juce::String& text, juce::int64 number)
    {
        const juce::ScopedLock lock (m_lock);
        const int slot = (m_start + m_count) % numSlots;
        m_slots[slot] = { text.substring (0, maxTextLength), number };
        if (m_count < numSlots)
            ++m_count;
        else
            m_start = (m_start + 1) % numSlots;
    }

    /** Every non-empty message, oldest first, as text + " (" + number + ")". */
    juce::StringArray getLines() const
    {
        const juce::ScopedLock lock (m_lock);
        juce::StringArray lines;
        for (int i = 0; i < m_count; ++i)
        {
            const auto& s = m_slots[(m_start + i) % numSlots];
            if (s.text.isNotEmpty())
                lines.add (s.text + " (" + juce::String (s.number) + ")");
        }
        return lines;
    }

    void clear()
    {
        const juce::ScopedLock lock (m_lock);
        for (auto& s : m_slots)
            s = {};
        m_count = m_start = 0;
    }

    /** Whether the overlay lists the messages (toggled by F9). */
    std::atomic<bool> debugMessagesShown { false };

private:
    struct Slot
    {
        juce::String text;
        juce::int64 number = 0;
    };

    juce::CriticalSection m_lock;
    Slot m_slots[numSlots];
    int m_count = 0, m_start = 0;
};
