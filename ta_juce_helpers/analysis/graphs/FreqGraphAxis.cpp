/*
 * Maps between frequency and pixel column on a logarithmic axis, and computes one step of a mouse
 * drag that zooms and pans a frequency range or a level range. A zoom scales the range's distances
 * from the value under the pointer by z, and a pan shifts it by t or r. The frequency drag works
 * in ln(frequency) and the level drag in plain dB.
 */
#include "ta_juce_helpers/analysis/graphs/FreqGraphAxis.h"

#include <algorithm>
#include <cmath>

bool FreqGraphLogAxis::isUsable() const noexcept
{
    return std::isfinite (freqMin) && std::isfinite (freqMax) && freqMin > 0.0f && freqMin < freqMax && width >= 1;
}

float FreqGraphLogAxis::pixelsPerLog() const noexcept
{
    return (float) width / std::log (freqMax / freqMin);
}

int FreqGraphLogAxis::xOf (float frequency) const noexcept
{
    // The cast truncates toward zero. Example: with 20 .. 20000 Hz over 690 pixels, 200 Hz gives
    // ln 10 × 690 / ln 1000, about 230, so the column is about left + 230.
    return left + (int) (std::log (frequency / freqMin) * (float) width / std::log (freqMax / freqMin));
}

float FreqGraphLogAxis::frequencyAt (float x) const noexcept
{
    // The inverse of xOf, without its truncation, so fractional columns give in-between
    // frequencies.
    return std::exp ((x - (float) left) * std::log (freqMax / freqMin) / (float) width + std::log (freqMin));
}

namespace FreqGraphZoom
{
bool dragFrequency (FrequencyRange current, FrequencyRange limits, int x, int y, int lastX, int lastY,
                    int width, float fine, FrequencyRange& result) noexcept
{
    if (width < 1 || ! (current.min > 0.0f) || ! (current.max > 0.0f) || ! std::isfinite (current.max))
        return false;
    if (x == lastX && y == lastY)
        return false;

    const float c = std::log (current.min), e = std::log (current.max);
    // x is measured from the strip's own left edge, 0 .. width.
    const float r = (e - c) * (float) x / (float) width + c;      // ln of the frequency under the pointer

    // Each pixel dragged down scales the log span by exp(0.01 × fine). Example: fine 1 and 10
    // pixels down give z ≈ 1.105, so the span widens about 10.5% around r.
    float z = std::exp ((float) (y - lastY) * 0.01f * fine);
    // Stops a range of 10 Hz or less from narrowing any further.
    if (z < 1.0f && current.min >= current.max - 10.0f)
        z = 1.0f;
    // A move to the right gives a positive t, and subtracting it lowers both ends.
    const float t = (float) (x - lastX) * (e - c) / (float) width * fine;

    // Each end is clamped to the limits and kept 10 Hz short of the opposite limit.
    result.min = std::min (limits.max - 10.0f, std::max (limits.min, std::exp ((c - r) * z + r - t)));
    result.max = std::max (limits.min + 10.0f, std::min (limits.max, std::exp ((e - r) * z + r - t)));
    return true;
}

bool dragLevel (LevelRange current, LevelRange limits, int x, int y, int lastX, int lastY,
                int height, float fine, LevelRange& result) noexcept
{
    if (height < 1)
        return false;
    if (x == lastX && y == lastY)
        return false;

    // y 0 is the top of the strip, so o runs from top at y 0 to bottom at y = height.
    const float o = (current.bottom - current.top) * (float) y / (float) height + current.top;   // level under the pointer
    // A drag to the left (lastX > x) gives z > 1 and widens the range.
    float z = std::exp ((float) (lastX - x) * 0.01f * fine);
    if (z < 1.0f && current.bottom >= current.top - 5.0f)
        z = 1.0f;
    // A drag upward gives a positive r, which is subtracted from both ends.
    const float r = (float) (lastY - y) * (current.top - current.bottom) / (float) height * fine;

    result.top = std::max (limits.bottom + 5.0f, std::min (limits.top, (current.top - o) * z + o - r));
    result.bottom = std::min (limits.top - 5.0f, std::max (limits.bottom, (current.bottom - o) * z + o - r));
    return true;
}
} // namespace FreqGraphZoom
