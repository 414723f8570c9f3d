#pragma once

#include <juce_core/juce_core.h>

/** The meters' choice texts, built when the library loads and only read afterwards (never
    destroyed: a host's thread may ask a parameter's text while exit() destroys the static
    objects): ballistics "Instant", "DIN", "Nordic", "PPM I", "PPM II"; scale steps "none", "2",
    "4", "8", "16". */
extern const juce::StringArray& g_meterBallisticsNames;
extern const juce::StringArray& g_meterScaleStepNames;
