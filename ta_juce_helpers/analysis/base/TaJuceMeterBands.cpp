/*
 * Picks a band's colour by stepping up the thresholds while the level, less 1e-5, still exceeds
 * each one.
 */
#include "ta_juce_helpers/analysis/base/TaJuceMeterBands.h"

juce::Colour findThresholdBand (const TaJuceMeterBands& bands, float level) noexcept
{
    const float x = level + -1e-5f;
    juce::Colour result = bands.colours[0];
    for (int i = 0; i < TaJuceMeterBands::maxBands - 1 && x > bands.thresholds[i]; )
        result = bands.colours[++i];
    return result;
}
