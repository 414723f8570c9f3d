#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Per-character highlighting of a drawn string: the marker of the markup, the two colours and
    one bit per displayed character (set = highlighted). */
struct TaJuceOglHighlightInfo
{
    juce::String marker;
    juce::Colour normalColour { 0xffffffff };
    juce::Colour highlightColour { 0xffffffff };
    std::vector<bool> bits;
};
