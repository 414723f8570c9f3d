#pragma once

#include <juce_graphics/juce_graphics.h>

/** The theme colours of the in-plug-in menu and of the controls that sit on it (ARGB). */
namespace TaJuceMenuColours
{
inline const juce::Colour menuShadeColour { 0x80000000 };
inline const juce::Colour menuPanelColour { 0xf0404040 };
inline const juce::Colour menuHeadingColour { 0xffffffff };
inline const juce::Colour menuTextColour { 0xffc8c8c8 };
inline const juce::Colour menuLinkColour { 0x64ff8040 };
inline const juce::Colour menuLinkHighlightColour { 0xffff8040 };
} // namespace TaJuceMenuColours
