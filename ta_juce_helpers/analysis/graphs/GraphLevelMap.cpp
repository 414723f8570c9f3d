/*
 * Builds a level range's map and turns magnitudes into pixel heights by a shifted, scaled natural
 * log clamped to 0 .. span.
 */
#include "ta_juce_helpers/analysis/graphs/GraphLevelMap.h"

#include <algorithm>
#include <cmath>

GraphLevelMap GraphLevelMap::forRange (float top, float bottom, float pixels, float span) noexcept
{
    // The negated test also rejects NaN bounds.
    if (! (top > bottom))
        return { 0.0f, 0.0f, 0.0f };
    return { 17.5f / (top - bottom) * pixels, top / 8.75f + 6.7f, span };
}

float GraphLevelMap::levelToPixel (float v, float scale, float offset, float span) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    const float p = (std::log (v) - offset) * scale + span;
    if (! (p > 0.0f))
        return 0.0f;
    return std::min (p, std::max (span, 0.0f));
}
