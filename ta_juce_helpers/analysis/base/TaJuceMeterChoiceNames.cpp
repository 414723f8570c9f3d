#include "ta_juce_helpers/analysis/base/TaJuceMeterChoiceNames.h"

namespace
{
/** Appends the five texts in order; a failure part-way destroys the half-built list before it
    propagates. */
juce::StringArray makeList (const char* const (&texts)[5])
{
    juce::StringArray list;
    for (const char* text : texts)
        list.add (text);
    return list;
}

const char* const ballisticsTexts[5] = { "Instant", "DIN", "Nordic", "PPM I", "PPM II" };
const char* const scaleStepTexts[5] = { "none", "2", "4", "8", "16" };
}

namespace
{
juce::StringArray meterBallisticsNames { makeList (ballisticsTexts) };
juce::StringArray meterScaleStepNames { makeList (scaleStepTexts) };
}

const juce::StringArray& g_meterBallisticsNames = meterBallisticsNames;
const juce::StringArray& g_meterScaleStepNames = meterScaleStepNames;
