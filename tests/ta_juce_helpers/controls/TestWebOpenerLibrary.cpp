// A library that opens web addresses with the framework's launcher, as a plug-in does: the
// web launcher test loads it, opens an address and lets its handle go while the opener runs.
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"

extern "C" __attribute__ ((visibility ("default"))) bool testOpenWebAddress (const char* address)
{
    return ta::openWebAddress (juce::String::fromUTF8 (address));
}
