#pragma once

#include <juce_core/juce_core.h>

/** What one frame of a frequency graph found still moving, so that the graph asks for its
    next frame while its picture moves by itself (ballistics, averaging and smoothing that
    follow a spectrum that no longer changes, peaks that fall, label fades) and for nothing
    once it holds still.

    The fetches, peak holds and fades note the steps of their values: a magnitude step counts
    when it exceeds magnitudeStep of the larger value (about 0.001 dB) and that value is at
    least magnitudeFloor (1e-7: the drawn level maps put the bottom of a range of 0 .. -200 dB
    near 1e-7, of the usual ranges far above it; a blend that falls towards silence ends near
    1e-9, never at 0); a value of a fixed scale (the correlation, 0 .. 1) counts beyond a
    tolerance of its own. A peak that is held does not move until its hold ends: its end is
    noted, and the graph's polls ask for a frame once it has passed.

    A plain value; the graph's frames use it under the graph's lock. */
class FreqGraphMotion
{
public:
    static constexpr float magnitudeFloor = 1.0e-7f;
    static constexpr float magnitudeStep = 1.0e-4f;

    /** A new frame: nothing moved yet, nothing held. */
    void start() noexcept                               { m_moved = false; m_wakeAtMs = 0; }

    void noteMagnitude (float before, float after) noexcept;
    void noteValue (float before, float after, float tolerance) noexcept;
    /** Something moved (a fade between its ends). */
    void noteMoved() noexcept                           { m_moved = true; }
    /** Something held starts to move at atMs (analysis clock); the earliest counts. */
    void noteHeldUntil (juce::int64 atMs) noexcept;

    bool hasMoved() const noexcept                      { return m_moved; }
    /** The earliest end of a hold noted, or 0. */
    juce::int64 getWakeAtMs() const noexcept            { return m_wakeAtMs; }

private:
    bool m_moved = false;
    juce::int64 m_wakeAtMs = 0;
};
