/*
 * Turns elapsed frame time into whole animation steps and carries the leftover fraction; advanceTo
 * works out the elapsed time from its own previous timestamp and hands it to advance.
 */
#include "ta_juce_helpers/opengl/TaOglStepClock.h"

int TaOglStepClock::advance (juce::uint32 elapsedMs) noexcept
{
    if (m_restart.exchange (false, std::memory_order_acq_rel))
    {
        m_remainder = 0;
        return 0;
    }

    // At 20 ms a frame: 20 × 60 = 1200, so one step with 200 carried; the next frame reaches 1400,
    // one more step with 400 carried.
    m_remainder += (juce::int64) juce::jmin (elapsedMs, maxElapsedMs) * stepsPerSecond;
    const auto steps = m_remainder / 1000;
    m_remainder -= steps * 1000;
    return (int) steps;
}

int TaOglStepClock::advanceTo (juce::int64 nowMs) noexcept
{
    if (m_restart.load (std::memory_order_acquire))
    {
        m_lastMs = nowMs;
        return advance (0);
    }

    // A clock that went back counts as no time.
    const auto elapsed = juce::jlimit ((juce::int64) 0, (juce::int64) maxElapsedMs, nowMs - m_lastMs);
    m_lastMs = nowMs;
    return advance ((juce::uint32) elapsed);
}
