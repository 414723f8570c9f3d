/*
 * Blends two colours channel by channel, returning one endpoint unchanged when t lies outside the
 * open range 0 to 1.
 */
#include "ta_juce_helpers/opengl/TaOglColours.h"

juce::Colour interpolateColours (juce::Colour a, juce::Colour b, float t) noexcept
{
    // A NaN t also fails this test, so it returns a.
    if (! (t > 0.0f))
        return a;
    if (t >= 1.0f)
        return b;

    const auto mix = [t] (juce::uint8 x, juce::uint8 y)
    {
        return (juce::uint8) (int) ((float) x * (1.0f - t) + (float) y * t);
    };
    return juce::Colour (mix (a.getRed(), b.getRed()), mix (a.getGreen(), b.getGreen()),
                         mix (a.getBlue(), b.getBlue()), mix (a.getAlpha(), b.getAlpha()));
}
