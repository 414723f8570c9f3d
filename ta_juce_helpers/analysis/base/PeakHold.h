#pragma once

#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"

/** A level that keeps the largest (direction +1) or smallest (direction -1) value offered
    for a hold time and then moves back at a fixed rate, for meters and peak read-outs.

    A plain value embedded in its owner; not synchronised: the owner updates and reads it on
    the one thread that paints it. Allocates nothing; each operation reads the clock once.

    The owner sets decayRate (level units per second), direction and holdSeconds (exactly -1:
    held until the next reset or new peak). The clock is a seam: by default the analysis
    toolkit's clock (juce::Time unless a test replaced it); a test may give one object its own.
*/
struct PeakHold
{
    using Clock = juce::Time (*)() noexcept;

    float value = 0.0f;
    juce::Time lastTime;       // the last new peak, reset or decay step
    bool decaying = false;     // false while a new peak is held; true after the hold and after a reset
    float decayRate = 0.0f;
    float direction = 1.0f;
    float holdSeconds = 0.0f;
    Clock clock = &ta::analysisClockNow;

    /** Takes x when direction * x > direction * value (strictly): the value, the time, and the
        hold starts again. Anything else changes nothing. */
    void update (float x) noexcept;

    /** Starts afresh, decaying at once from -1000 (direction exactly 1) or +1000 (any other
        direction). */
    void reset() noexcept;

    /** The held value after hold and decay up to now. While decaying, each call moves the
        value by the whole milliseconds since the previous call x direction x decayRate / 1000
        (only the time beyond the hold counts for the first step) and notes the time, so the
        value moves linearly however often it is read, without limit. */
    float getValue() noexcept;
};
