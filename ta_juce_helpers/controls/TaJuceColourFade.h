#pragma once

#include <juce_graphics/juce_graphics.h>

/** A two-colour fade by the wall clock (ta::controlClockMs): the colour moves from a start
    colour to a target over a duration. A fade whose target equals its start is finished.

    Threads: fadeTo and the setters run on the message thread, getCurrentColour also on the
    render thread. Reading writes nothing; the four fields change together under a spin lock
    that is held only to copy them.
*/
class TaJuceColourFade
{
public:
    /** Target = start = c, 100 ms, start time 0: no fade running. */
    explicit TaJuceColourFade (juce::Colour c = {}) noexcept;
    TaJuceColourFade (const TaJuceColourFade& other) noexcept;
    TaJuceColourFade& operator= (const TaJuceColourFade& other) noexcept;

    /** The colour now: the target once the fade is finished, else start interpolated towards
        target (juce::Colour::interpolatedWith) by the elapsed share of the duration. */
    juce::Colour getCurrentColour() const noexcept;
    juce::Colour getCurrentColourAt (juce::int64 nowMs) const noexcept;

    /** Starts a fade from the current colour to newTarget, unless a fade to the same target is
        running that ends no later than durationMs from now (or has ended). A duration of 0
        reaches the target at the next read. */
    void fadeTo (juce::Colour newTarget, int durationMs) noexcept;
    void fadeToAt (juce::Colour newTarget, int durationMs, juce::int64 nowMs) noexcept;

    /** Starts a fade from 'from' to 'to' now, whatever runs. */
    void startFade (juce::Colour from, juce::Colour to, int durationMs) noexcept;

    /** Target and start become c (no fade). */
    void setColour (juce::Colour c) noexcept;

    /** True while the colour still moves: the target differs from the start and the duration
        has not passed (a drawing that shows it asks for its next frame meanwhile). */
    bool isRunning() const noexcept;
    bool isRunningAt (juce::int64 nowMs) const noexcept;

    juce::Colour getTarget() const noexcept;
    juce::Colour getStart() const noexcept;
    int getDurationMs() const noexcept;
    juce::int64 getStartTimeMs() const noexcept;

private:
    struct State
    {
        juce::Colour target, start;
        int durationMs = 100;
        juce::int64 startTimeMs = 0;
    };

    State read() const noexcept;
    static juce::Colour colourAt (const State& s, juce::int64 nowMs) noexcept;

    mutable juce::SpinLock m_lock;
    State m_state;
};
