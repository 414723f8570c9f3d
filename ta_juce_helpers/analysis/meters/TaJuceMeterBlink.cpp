/*
 * Times the blinking of meter markers in two ways: a phase computed from the analysis clock alone,
 * with no state, and a toggle object that flips its stored on/off state only when it is looked at
 * more than 500 ms after its last flip. The two shared toggles are function-local statics,
 * separate from each other.
 */
#include "ta_juce_helpers/analysis/meters/TaJuceMeterBlink.h"

#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"

namespace ta
{
int meterBlinkPhase() noexcept
{
    return meterBlinkPhase (ta::analysisClockNow().toMilliseconds());
}

int meterBlinkPhase (juce::int64 nowMs) noexcept
{
    // Example: 1730 gives 730, then 230.
    return (int) ((nowMs % 1000) % 500);
}

juce::int64 meterBlinkNextFlipMs (juce::int64 nowMs) noexcept
{
    // The phase is below 250 for the first quarter second of every half second.
    const int phase = meterBlinkPhase (nowMs);
    // Example: at 1730 the phase is 230, so the next flip is at 1750 (phase 250); at 1800 the
    // phase is 300, so it is at 2000 (phase 0).
    return nowMs + (phase < 250 ? 250 - phase : 500 - phase);
}
} // namespace ta

bool TaJuceMeterBlinkToggle::advance (juce::uint32 nowMs) noexcept
{
    const juce::uint32 last = m_lastToggle.load (std::memory_order_relaxed);

    // The unsigned difference stays right across the 32-bit wrap; a fresh toggle (last flip 0)
    // flips at its first look after 500 ms.
    if ((juce::uint32) (nowMs - last) > 500u)
    {
        m_on.store (! m_on.load (std::memory_order_relaxed), std::memory_order_relaxed);
        m_lastToggle.store (nowMs, std::memory_order_relaxed);
    }

    return m_on.load (std::memory_order_relaxed);
}

bool TaJuceMeterBlinkToggle::advance() noexcept
{
    return advance ((juce::uint32) ta::analysisClockNow().toMilliseconds());
}

bool TaJuceMeterBlinkToggle::peek (juce::uint32 nowMs) const noexcept
{
    const bool on = m_on.load (std::memory_order_relaxed);
    return (juce::uint32) (nowMs - m_lastToggle.load (std::memory_order_relaxed)) > 500u ? ! on : on;
}

juce::uint32 TaJuceMeterBlinkToggle::millisecondsToFlip (juce::uint32 nowMs) const noexcept
{
    const auto elapsed = (juce::uint32) (nowMs - m_lastToggle.load (std::memory_order_relaxed));
    // Matches advance's strict > 500: after 100 ms elapsed, 401 remain.
    return elapsed > 500u ? 0u : 501u - elapsed;
}

bool TaJuceMeterBlinkToggle::peek() const noexcept
{
    return peek ((juce::uint32) ta::analysisClockNow().toMilliseconds());
}

TaJuceMeterBlinkToggle& TaJuceMeterBlinkToggle::forOpenGL() noexcept
{
    static TaJuceMeterBlinkToggle toggle;
    return toggle;
}

TaJuceMeterBlinkToggle& TaJuceMeterBlinkToggle::forSoftware() noexcept
{
    static TaJuceMeterBlinkToggle toggle;
    return toggle;
}
