#pragma once

/** The logarithmic frequency axis of a frequency graph: frequency freqMin at pixel column
    left, freqMax at left + width.

    Every mapping here is only meaningful for a usable axis (0 < freqMin < freqMax, both finite,
    width at least 1); callers test isUsable first and draw or fetch nothing otherwise.
*/
struct FreqGraphLogAxis
{
    float freqMin = 20.0f;
    float freqMax = 20000.0f;
    int left = 0;
    int width = 0;

    bool isUsable() const noexcept;
    /** Pixels per unit of ln (frequency): width / ln (freqMax / freqMin). */
    float pixelsPerLog() const noexcept;
    /** left + (int) (ln (f / freqMin) x width / ln (freqMax / freqMin)). */
    int xOf (float frequency) const noexcept;
    /** The frequency shown at pixel column x: exp ((x - left) x ln (freqMax / freqMin) / width
        + ln freqMin). */
    float frequencyAt (float x) const noexcept;
};

/** Axis ranges of a frequency graph, and the arithmetic of zooming and panning them with the
    mouse (pure functions: the graph applies their results). */
namespace FreqGraphZoom
{
struct FrequencyRange { float min, max; };
struct LevelRange { float bottom, top; };

/** One step of a drag on the frequency strip from (lastX, lastY) to (x, y) over a strip of
    the given width: dragging down widens the range by exp (0.01 x fine) per pixel around the
    frequency under the pointer, dragging sideways pans it; the result stays within the limits,
    keeps 10 Hz from the far limit, and a span of 10 Hz or less does not narrow. False (nothing
    to apply) when the pointer has not moved, or for a width below 1 or a range or limits that
    are not positive. */
bool dragFrequency (FrequencyRange current, FrequencyRange limits, int x, int y, int lastX, int lastY,
                    int width, float fine, FrequencyRange& result) noexcept;

/** One step of a drag on the level strip: dragging left widens the range around the level
    under the pointer, dragging up or down pans it; within the limits, keeping 5 dB from the far
    limit, and a span of 5 dB or less does not narrow. False when the pointer has not moved or
    the height is below 1. */
bool dragLevel (LevelRange current, LevelRange limits, int x, int y, int lastX, int lastY,
                int height, float fine, LevelRange& result) noexcept;

/** Bound parameters: 20 Hz .. 22000 Hz and -100 dB .. 0 dB as 0..1 (not clamped here). */
inline float normalisedFrequency (float frequency) noexcept { return (frequency - 20.0f) / 21980.0f; }
inline float normalisedLevel (float level) noexcept         { return (level + 100.0f) / 100.0f; }
} // namespace FreqGraphZoom
