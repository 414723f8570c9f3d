/*
 * Holds one linear fade, a State of start, target, start time and duration, under a spin lock.
 * Readers copy the State under the lock and compute the colour from the copy. The plain methods
 * use the control clock, while the ...At variants take the time as an argument. fadeToAt restarts
 * from the colour showing now, so a fade redirected midway does not jump.
 */
#include "ta_juce_helpers/controls/TaJuceColourFade.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"

TaJuceColourFade::TaJuceColourFade (juce::Colour c) noexcept
{
    m_state.target = m_state.start = c;
}

TaJuceColourFade::TaJuceColourFade (const TaJuceColourFade& other) noexcept
    : m_state (other.read())
{
}

TaJuceColourFade& TaJuceColourFade::operator= (const TaJuceColourFade& other) noexcept
{
    if (this != &other)
    {
        // The other fade is read before this one's lock is taken, so the two locks are never held
        // together.
        const auto s = other.read();
        const juce::SpinLock::ScopedLockType lock (m_lock);
        m_state = s;
    }
    return *this;
}

TaJuceColourFade::State TaJuceColourFade::read() const noexcept
{
    const juce::SpinLock::ScopedLockType lock (m_lock);
    return m_state;
}

juce::Colour TaJuceColourFade::colourAt (const State& s, juce::int64 nowMs) noexcept
{
    // Equal start and target means no fade, whatever the time.
    if (s.target == s.start)
        return s.target;

    const auto elapsed = nowMs - s.startTimeMs;
    if (elapsed >= (juce::int64) s.durationMs)
        return s.target;

    // A clock before the start time clamps to t 0, the start colour. Example: black to white over
    // 200 ms, 50 ms in, gives t 0.25.
    const float t = juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) s.durationMs);
    return s.start.interpolatedWith (s.target, t);
}

juce::Colour TaJuceColourFade::getCurrentColour() const noexcept
{
    return getCurrentColourAt (ta::controlClockMs());
}

juce::Colour TaJuceColourFade::getCurrentColourAt (juce::int64 nowMs) const noexcept
{
    return colourAt (read(), nowMs);
}

void TaJuceColourFade::fadeTo (juce::Colour newTarget, int durationMs) noexcept
{
    fadeToAt (newTarget, durationMs, ta::controlClockMs());
}

void TaJuceColourFade::fadeToAt (juce::Colour newTarget, int durationMs, juce::int64 nowMs) noexcept
{
    const juce::SpinLock::ScopedLockType lock (m_lock);
    const auto current = colourAt (m_state, nowMs);

    if (newTarget == m_state.target)
    {
        // Example: with the same target and 300 ms left, a 500 ms request keeps the running fade,
        // while a 100 ms request restarts from the current colour and arrives sooner.
        const auto remaining = m_state.startTimeMs + (juce::int64) m_state.durationMs - nowMs;
        if (current == newTarget || (juce::int64) durationMs >= remaining)
            return;   // the running fade gets there no later
    }

    m_state.start = current;
    m_state.target = newTarget;
    m_state.startTimeMs = nowMs;
    m_state.durationMs = durationMs;
}

void TaJuceColourFade::startFade (juce::Colour from, juce::Colour to, int durationMs) noexcept
{
    // The clock is read before the lock, keeping the locked section short.
    const auto now = ta::controlClockMs();
    const juce::SpinLock::ScopedLockType lock (m_lock);
    m_state.start = from;
    m_state.target = to;
    m_state.startTimeMs = now;
    m_state.durationMs = durationMs;
}

void TaJuceColourFade::setColour (juce::Colour c) noexcept
{
    const juce::SpinLock::ScopedLockType lock (m_lock);
    m_state.start = m_state.target = c;
}

bool TaJuceColourFade::isRunning() const noexcept
{
    return isRunningAt (ta::controlClockMs());
}

bool TaJuceColourFade::isRunningAt (juce::int64 nowMs) const noexcept
{
    const auto s = read();
    // The same test as colourAt: a fade runs while start and target differ and its time is not yet
    // used up.
    return s.target != s.start && nowMs - s.startTimeMs < (juce::int64) s.durationMs;
}

juce::Colour TaJuceColourFade::getTarget() const noexcept      { return read().target; }
juce::Colour TaJuceColourFade::getStart() const noexcept       { return read().start; }
int TaJuceColourFade::getDurationMs() const noexcept           { return read().durationMs; }
juce::int64 TaJuceColourFade::getStartTimeMs() const noexcept  { return read().startTimeMs; }
