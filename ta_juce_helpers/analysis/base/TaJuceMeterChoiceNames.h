#pragma once

#include <juce_core/juce_core.h>

/** The meters' choice texts, built when the library loads and only read afterwards:
    ballistics "Instant", "DIN", "Nordic", "PPM I", "PPM II"; scale steps "none", "2", "4",
    "8", "16". */
extern const juce::StringArray& g_meterBallisticsNames;
extern const juce::StringArray& g_meterScaleStepNames;
