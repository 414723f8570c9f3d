#pragma once

#include "ta_juce_helpers/processor/TaJuceObserver.h"

#include <atomic>
#include <cstdint>

/** What the last frame of a polled display drew, for the editors' polls (hasNewContent): the
    observer it showed, that observer's content generation as the frame read it (before the
    data), and a key of its picture (a TaJuceFrameKey, say).

    Threads: frames write it (render thread), polls read it (message thread); each field is an
    atomic of its own, and a poll that finds them from two frames at worst asks for one frame
    more. */
class TaJuceDrawnContent
{
public:
    /** A frame: the observer it shows (null for none) and the generation it read before the
        observer's data (0 without one). */
    void noteFrame (const TaJuceObserver* observer, juce::uint32 generation) noexcept;

    /** A frame: the key of what it drew; true when it differs from the last frame's. */
    bool noteKey (std::uint64_t key) noexcept       { return m_key.exchange (key) != key; }

    /** A poll: the display shows another observer than the last frame did (attached, replaced
        or taken away). */
    bool isOtherObserver (const TaJuceObserver* observer) const noexcept    { return observer != m_observer.load(); }

    /** A poll: the observer has published something since the last frame read it. */
    bool hasMovedOn (const TaJuceObserver& observer) const noexcept;

    /** The last frame's key (0 before any). */
    std::uint64_t getKey() const noexcept           { return m_key.load(); }

private:
    std::atomic<const TaJuceObserver*> m_observer { nullptr };
    std::atomic<juce::uint32> m_generation { 0 };
    std::atomic<std::uint64_t> m_key { 0 };
};
