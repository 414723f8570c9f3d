#pragma once

#include <juce_graphics/juce_graphics.h>

/** The product's theme colours, shared by its editor and the busy icon. Each translation unit
    that includes this header holds its own (equal) copy. */
namespace VelidorTheme
{
/** Opaque white (255, 255, 255): captions and labels. */
inline const juce::Colour themeWhite { (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255 };
/** themeWhite darkened by 0.2, (212, 212, 212): track names of other instances. */
inline const juce::Colour themeWhiteDim = themeWhite.darker (0.2f);
/** (85, 85, 85): switches that are off. */
inline const juce::Colour themeGrey { (juce::uint8) 85, (juce::uint8) 85, (juce::uint8) 85 };
/** (247, 101, 20): switches that are on, the reference and the instance's own names. */
inline const juce::Colour accentColour { (juce::uint8) 247, (juce::uint8) 101, (juce::uint8) 20 };
/** themeGrey brightened by 0.4, (133, 133, 133): an off switch under the mouse. */
inline const juce::Colour themeGreyLight = themeGrey.brighter (0.4f);
/** accentColour brightened by 0.4, (249, 145, 87): an on switch under the mouse. */
inline const juce::Colour accentColourLight = accentColour.brighter (0.4f);
/** Transparent black. */
inline const juce::Colour themeClear { 0x00000000 };
} // namespace VelidorTheme
