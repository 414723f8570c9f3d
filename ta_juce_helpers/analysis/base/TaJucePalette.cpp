/*
 * Reads palette entries as opaque colours and blends neighbouring steps for continuous positions.
 */
#include "ta_juce_helpers/analysis/base/TaJucePalette.h"

#include "ta_juce_helpers/analysis/base/TaJucePaletteTable.h"

#include <cmath>

juce::Colour getPaletteStepColour (int step, int scale) noexcept
{
    // Unsigned compares also turn negative indices away.
    if ((unsigned) step >= (unsigned) paletteSteps || (unsigned) scale >= (unsigned) paletteScales)
        return juce::Colours::transparentBlack;

    // Full alpha is ORed in, so the colour is opaque whatever the entry's top byte holds.
    return juce::Colour (0xff000000u | paletteTable[step * paletteScales + scale]);
}

juce::Colour getPaletteColour (float position, int scale) noexcept
{
    float p = position * 35.0f;
    if (p < 0.0f)
        p = 0.0f;
    else
        p = juce::jmin (34.0f, p);   // jmin (34, NaN) is 34

    const float below = std::floor (p);
    const auto lo = getPaletteStepColour ((int) below, scale);
    const auto hi = getPaletteStepColour ((int) std::ceil (p), scale);
    // Example: position 0.5 gives p 17.5, so steps 17 and 18 are blended half and half.
    return lo.interpolatedWith (hi, p - below);
}
