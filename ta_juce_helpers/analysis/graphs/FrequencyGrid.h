#pragma once

#include "ta_juce_helpers/analysis/graphs/FreqGraphAxis.h"

/** One vertical line of a graph's frequency grid, kept in a fixed table inside the graph. */
struct FrequencyGridLine
{
    char text[8] {};            // note name in the note scale, else empty
    int x = 0;                  // plot pixel of the frequency (left margin included): labels go here
    float frequency = 0.0f;
    bool major = false;         // a decade, or the note C
    float labelAlpha = 0.0f;    // the label's current fade, kept from frame to frame
    int lineX = 0;              // where the line is drawn (in the note scale between two semitones)
};

/** The vertical lines of a frequency grid, computed before anything is drawn.

    Decade grid: 1-2-5 steps, the step growing tenfold wherever lines would come 10 pixels or
    less apart, a line at every multiple of the step from the first one at or above the
    visible minimum, until a line reaches the component's width; the decade lines (and the
    first line of a grown step) are major. Note grid: a line between every two semitones of the
    equal-tempered scale on A4 = 440 Hz, recorded at the upper semitone with its note name, the
    notes C major, up to a semitone above the visible maximum.

    Nothing is recorded unless 1 <= freqMin < freqMax and both the plot and the component are at
    least one pixel wide; every loop is bounded (the capacity, and a limit on the decade passes).
    The records' labelAlpha is left as it was. Pure arithmetic, any thread.
*/
namespace FrequencyGrid
{
/** Fills lines[0 .. capacity - 1] and returns the number of records. */
int compute (const FreqGraphLogAxis& axis, int componentWidth, bool noteScale, FrequencyGridLine* lines,
             int capacity) noexcept;

constexpr float semitoneRatio = 1.0594631f;
constexpr int maxDecadePasses = 1000;
} // namespace FrequencyGrid
