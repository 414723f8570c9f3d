#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace ta
{
/** The blink phase of the meters' over-range markers: the analysis clock's milliseconds
    modulo 1000, then modulo 500 (0 .. 499). A marker blinks white for one half of every
    500 ms. */
int meterBlinkPhase() noexcept;
/** The same at a time of the analysis clock (milliseconds). */
int meterBlinkPhase (juce::int64 nowMs) noexcept;

/** The first time after nowMs (analysis clock milliseconds) at which the blink phase enters
    the other half (0 or 250): when a blinking marker changes its colour. */
juce::int64 meterBlinkNextFlipMs (juce::int64 nowMs) noexcept;
} // namespace ta

/** An on/off state that flips at the first look more than 500 ms after its last flip, shared
    by every meter drawn through one painter (the fitted meters' low-level alert): the OpenGL
    painter's and the software painter's are process-wide and separate.

    The time is the analysis clock's milliseconds as an unsigned 32-bit count; the elapsed time
    is their wrapping difference, so the flips go on across the count's wrap. Atomic: a look
    from another thread sees a whole state. */
class TaJuceMeterBlinkToggle
{
public:
    /** Flips when more than 500 ms passed since the last flip; returns the state. */
    bool advance (juce::uint32 nowMs) noexcept;
    /** advance at the analysis clock's time. */
    bool advance() noexcept;

    /** The state advance (nowMs) would return, without flipping it. */
    bool peek (juce::uint32 nowMs) const noexcept;
    /** peek at the analysis clock's time. */
    bool peek() const noexcept;

    /** The milliseconds from nowMs until advance would flip the state (0: it would at nowMs). */
    juce::uint32 millisecondsToFlip (juce::uint32 nowMs) const noexcept;

    bool isOn() const noexcept      { return m_on.load (std::memory_order_relaxed); }

    static TaJuceMeterBlinkToggle& forOpenGL() noexcept;
    static TaJuceMeterBlinkToggle& forSoftware() noexcept;

private:
    std::atomic<bool> m_on { false };
    std::atomic<juce::uint32> m_lastToggle { 0 };
};
