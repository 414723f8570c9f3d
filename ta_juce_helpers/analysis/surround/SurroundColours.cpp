/*
 * Byte-level colour helpers that pick label text colours and blend particle colours; none of them
 * keeps state.
 */
#include "ta_juce_helpers/analysis/surround/SurroundColours.h"

namespace ta
{
juce::Colour contrastingTextColour (juce::Colour c) noexcept
{
    // Example: (200, 200, 60) sums to 460, so the text is black; (100, 100, 100) sums to 300 and
    // gives white.
    const int sum = (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue();
    return juce::Colour (sum >= 450 ? 0xff000000u : 0xffffffffu);
}

juce::Colour scaleColour (juce::Colour c, float f) noexcept
{
    // Bytes become 0 .. 1 floats before scaling, so f = 0.5 turns a byte of 255 into 0.5.
    return juce::Colour::fromFloatRGBA ((float) c.getRed() / 255.0f * f, (float) c.getGreen() / 255.0f * f,
                                        (float) c.getBlue() / 255.0f * f, (float) c.getAlpha() / 255.0f * f);
}

juce::Colour addColours (juce::Colour a, juce::Colour b, juce::Colour c) noexcept
{
    const auto sum = [] (juce::uint8 x, juce::uint8 y, juce::uint8 z)
    {
        // Widened to int before adding, so 200 + 100 + 0 clamps to 255 instead of wrapping.
        return (juce::uint8) juce::jmin (255, (int) x + (int) y + (int) z);
    };
    return juce::Colour (sum (a.getRed(), b.getRed(), c.getRed()), sum (a.getGreen(), b.getGreen(), c.getGreen()),
                         sum (a.getBlue(), b.getBlue(), c.getBlue()), sum (a.getAlpha(), b.getAlpha(), c.getAlpha()));
}
} // namespace ta
