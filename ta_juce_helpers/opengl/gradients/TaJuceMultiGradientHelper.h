#pragma once

#include <juce_graphics/juce_graphics.h>

/** A list of colour stops along one axis (along x when horizontal, else along y), kept in
    ascending position order by whoever fills it, and the colour at any position. */
class TaJuceMultiGradientHelper
{
public:
    struct ColourStop
    {
        float position;
        juce::Colour colour;
    };

    TaJuceMultiGradientHelper() = default;
    virtual ~TaJuceMultiGradientHelper() = default;

    /** White without stops, the one colour with one stop; otherwise the position (clamped to
        0..1) between its neighbouring stops, blended with juce::Colour::interpolatedWith. */
    juce::Colour getColourAtPosition (float position) const;

    juce::Array<ColourStop> m_stops;
    bool m_horizontal = false;
};
