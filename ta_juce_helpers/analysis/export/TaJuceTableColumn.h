#pragma once

#include <juce_core/juce_core.h>

/** One named column of a table export; with logScale its values are written in decibels
    (20 log10 of the value). */
struct TaJuceTableColumn
{
    juce::String name;
    bool logScale = false;
    juce::Array<float> values;
};
