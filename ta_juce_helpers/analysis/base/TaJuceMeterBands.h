#pragma once

#include <juce_graphics/juce_graphics.h>

/** A meter's level bands: up to twenty ascending thresholds with a colour each. Band i covers
    the levels above threshold i-1 up to threshold i; band 0 everything up to threshold 0.
    Embedded in each segment meter; not synchronised (the painting thread owns it). */
struct TaJuceMeterBands
{
    static constexpr int maxBands = 20;

    float thresholds[maxBands] = {};
    juce::Colour colours[maxBands];
};

/** The colour of the first band whose threshold is at least the level, within 1e-5. A NaN level
    gets band 0; a level above every threshold gets the last band (the search never leaves the
    table). */
juce::Colour findThresholdBand (const TaJuceMeterBands& bands, float level) noexcept;
