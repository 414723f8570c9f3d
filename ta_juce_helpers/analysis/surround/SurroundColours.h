#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colour arithmetic of the surround display variants. Pure functions: any thread. */
namespace ta
{
/** Opaque black on light colours (red + green + blue >= 450), else opaque white. */
juce::Colour contrastingTextColour (juce::Colour c) noexcept;

/** Every byte (alpha too) times f, through juce::Colour::fromFloatRGBA. */
juce::Colour scaleColour (juce::Colour c, float f) noexcept;

/** The byte-wise sum of three colours (saturating at 255). */
juce::Colour addColours (juce::Colour a, juce::Colour b, juce::Colour c) noexcept;
} // namespace ta
