/*
 * Edge-detects the developer function keys: step() turns each sampled set of key states into a bit
 * mask of newly pressed keys, using one latch per key that persists across calls, and
 * resetLatches() rearms every latch.
 */
#include "ta_juce_helpers/controls/overlay/TaJuceDebugKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TaJuceDebugKeys
{
namespace
{
// All start set, so a key already held at the first enabled step acts at once.
bool latches[numKeys] = { true, true, true, true, true, true, true, true };   // message thread
}

int keyCode (Key key)
{
    switch (key)
    {
        case f1: return juce::KeyPress::F1Key;
        case f2: return juce::KeyPress::F2Key;
        case f3: return juce::KeyPress::F3Key;
        case f4: return juce::KeyPress::F4Key;
        case f6: return juce::KeyPress::F6Key;
        case f7: return juce::KeyPress::F7Key;
        case f8: return juce::KeyPress::F8Key;
        case f9: return juce::KeyPress::F9Key;
        case numKeys: break;
    }
    return 0;
}

int step (const bool (&down)[numKeys], bool enabled)
{
    if (! enabled)
        return 0;

    int act = 0;
    for (int k = 0; k < numKeys; ++k)
    {
        if (! down[k])
            latches[k] = true;
        else if (latches[k])
        {
            latches[k] = false;
            // Bit k matches Key k; for example, f8 sits at index 6 and gives 64.
            act |= 1 << k;
        }
    }
    return act;
}

void resetLatches()
{
    for (auto& l : latches)
        l = true;
}
} // namespace TaJuceDebugKeys
