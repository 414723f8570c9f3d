/*
 * Collects what a frame saw change: any noted step beyond its threshold sets a flag that stays set
 * until start, and of the hold ends only the earliest is kept.
 */
#include "ta_juce_helpers/analysis/graphs/FreqGraphMotion.h"

#include <algorithm>
#include <cmath>

void FreqGraphMotion::noteMagnitude (float before, float after) noexcept
{
    const float larger = std::max (std::abs (before), std::abs (after));
    // The step is relative to the larger value. Example: 1.0 to 1.0002 differs by 0.0002, which is
    // above 0.0001 × 1.0, so it counts as moved. Steps where both values are below magnitudeFloor
    // never count.
    if (larger >= magnitudeFloor && std::abs (after - before) > magnitudeStep * larger)
        m_moved = true;
}

void FreqGraphMotion::noteValue (float before, float after, float tolerance) noexcept
{
    if (std::abs (after - before) > tolerance)
        m_moved = true;
}

void FreqGraphMotion::noteHeldUntil (juce::int64 atMs) noexcept
{
    // A value of 0 means that no hold end has been noted yet.
    if (m_wakeAtMs == 0 || atMs < m_wakeAtMs)
        m_wakeAtMs = atMs;
}
