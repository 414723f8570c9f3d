#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

class TaJuceButton;

namespace ta
{
/** The colour a colour parameter's value stands for: index = ta::valueIndex (value), the
    palette entry of step index mod 36 and scale index / 36. An index past the palette's 612
    entries (values above 0.611) gives transparent black, which draws nothing. */
juce::Colour colourPickerValueColour (float value) noexcept;

/** The drawing of a colour-filter style button, chosen by the button's on-value index: 0 grey
    with "off", 1-4 palette bands (along the width 1 or 5 pixels wide, along the height 1 or 2
    pixels high), 5-6 brightness bands (1 or 3 pixels high), other values the placeholder
    frame; then two outlines when the button's value index equals its style (white) or the
    pointer is over it (half-bright white). Call from the button's paintOgl (render thread).
    Nothing for a button smaller than 1 x 1. */
void drawFilterStyleButton (TaJuceButton& button);

/** The bands of a style for a size: each rectangle clipped to the bounds, with its colour
    (pure; empty for styles without bands). */
std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> computeFilterStyleBands (int style, int width, int height);
} // namespace ta
