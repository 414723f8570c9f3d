#pragma once

#include <juce_graphics/juce_graphics.h>

/** One piece of a segment meter as a frame draws it: the levels it spans, its rectangle in the
    meter's own coordinates (empty when nothing is drawn for it) and its colour, alpha
    included. The meters compute these records first and then fill them. */
struct TaJuceMeterSegment
{
    float upper = 0.0f;
    float lower = 0.0f;
    juce::Rectangle<int> area;
    juce::Colour colour;
};
