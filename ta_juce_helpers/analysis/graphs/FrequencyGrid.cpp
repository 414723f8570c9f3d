/*
 * Computes the vertical lines of a frequency grid, as semitone boundaries with note names or as
 * 1-2-5 decade steps. compute checks the axis and dispatches to one helper. Each helper places
 * lines in plot pixels from xOf and adds axis.left when it records them. Both helpers stop at the
 * caller's capacity.
 */
#include "ta_juce_helpers/analysis/graphs/FrequencyGrid.h"

#include "ta_juce_helpers/analysis/graphs/FreqGraphNotes.h"

#include <cmath>

namespace
{
int notesGrid (const FreqGraphLogAxis& axis, float ppn, FrequencyGridLine* lines, int capacity) noexcept
{
    const float fmin = axis.freqMin, fmax = axis.freqMax;
    // Gives pixels from the plot's left edge, which is why each record adds axis.left.
    auto xOf = [&] (float f) { return (int) (std::log (f / fmin) * ppn); };

    // From A4 down to the first semitone below the visible minimum (or key 0).
    float f = 440.0f;
    int key = 49;
    // Steps down from A4 to the first semitone below freqMin, or to key 0, whichever comes first.
    while (f >= fmin && key >= 1)
    {
        f /= FrequencyGrid::semitoneRatio;
        --key;
    }
    // prev is the column of the semitone below the first recorded one, so the first line's lineX
    // lands halfway between the two.
    int prev = xOf (f);
    f *= FrequencyGrid::semitoneRatio;
    ++key;

    int count = 0;
    // Continues while f < fmax × semitoneRatio, so the last line can lie up to a semitone above
    // the visible maximum.
    while (fmax * FrequencyGrid::semitoneRatio > f && count < capacity)
    {
        const int xs = xOf (f);
        auto& line = lines[count++];
        line.lineX = axis.left + (xs + prev) / 2;   // the boundary between two semitones
        line.x = axis.left + xs;
        line.frequency = f;
        line.major = key >= 1 && FreqGraphNotes::noteName (line.text, sizeof (line.text), key);
        // Keys below 1 have no name; noteName already writes empty text for keys above 300.
        if (key < 1)
            line.text[0] = 0;
        prev = xs;
        f *= FrequencyGrid::semitoneRatio;
        ++key;
    }
    return count;
}

int decadeGrid (const FreqGraphLogAxis& axis, int componentWidth, float ppn, FrequencyGridLine* lines,
                int capacity) noexcept
{
    const float fmin = axis.freqMin, fmax = axis.freqMax;
    auto xOf = [&] (float f) { return (int) (std::log (f / fmin) * ppn); };

    // The first decade pass starts from the integer part of the visible minimum.
    float g = (float) (int) fmin;
    float step = 1.0f, offset = 0.0f, previousStep = 0.0f;
    int lastX = xOf (g);
    int count = 0;

    for (int pass = 0; fmax > g && pass < FrequencyGrid::maxDecadePasses; ++pass)
    {
        // Lines 10 pixels apart or less: a step ten times larger, from a multiple of it.
        if (xOf (g + step) - lastX <= 10)
        {
            // A grown step starts again from the floor of g to a multiple of ten steps, instead of
            // continuing from the previous decade.
            offset = 0.0f;
            // The isfinite test stops the growth if step overflows, and the pass loop then ends.
            while (xOf (g + step) - lastX <= 10 && std::isfinite (step))
                step *= 10.0f;
            if (! std::isfinite (step))
                break;
        }

        const float v = step * 10.0f;
        // start is g rounded down to a multiple of ten steps, plus offset: 0 on the first pass or
        // after growth, otherwise one full decade further.
        const float start = std::floor (g / v) * step * 10.0f + offset;
        float wv = start;
        for (int i = 0; i < 10; ++i)
        {
            wv = start + (float) i * step;
            if (wv < fmin)
                continue;
            const int x = xOf (wv);
            // Only this pass ends when a line would lie past the component's right edge.
            if (axis.left + x >= componentWidth)
                break;
            lastX = x;
            if (count >= capacity)
                return count;
            auto& line = lines[count++];
            line.text[0] = 0;
            line.x = line.lineX = axis.left + x;
            line.frequency = wv;
            // A line is major when it starts the decade, or when it is the first step after the
            // step has grown.
            line.major = i == 0 || (i == 1 && step > previousStep);
        }
        // The next pass continues from the last value tried.
        g = wv;
        offset = v;
        previousStep = step;
    }
    return count;
}
} // namespace

namespace FrequencyGrid
{
int compute (const FreqGraphLogAxis& axis, int componentWidth, bool noteScale, FrequencyGridLine* lines,
             int capacity) noexcept
{
    // A freqMin below 1 Hz records nothing.
    if (! axis.isUsable() || axis.freqMin < 1.0f || componentWidth < 1 || capacity < 1)
        return 0;

    const float ppn = axis.pixelsPerLog();
    return noteScale ? notesGrid (axis, ppn, lines, capacity)
                     : decadeGrid (axis, componentWidth, ppn, lines, capacity);
}
} // namespace FrequencyGrid
