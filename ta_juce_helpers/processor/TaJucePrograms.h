#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"

class TaJuceProcessorBase;

/** Programs and A/B comparison of one processor: the switch between the 46 programs, their
    names, applying a block of values, the second bank, and the A/B switch and copy.

    Program names are read and written by host threads and the message thread under the
    program-name lock; everything else runs on the thread of the change.
*/
class TaJucePrograms
{
public:
    explicit TaJucePrograms (TaJuceProcessorBase& owner);

    void setCurrentProgram (int index);
    juce::String getProgramName (int index);
    void changeProgramName (int index, const juce::String& name);

    /** Sets every host value of the block through the central setter (except the A/B and
        the Pro Tools-only parameters, and with 'skipExcluded' those left out of presets), then
        takes the values as the restore point. */
    void applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force);
    void restoreProgramParameters (int program, int first, int end);
    void switchAB (float value);
    void copyAToB (float value);

private:
    TaJuceProcessorBase& m_owner;
    juce::CriticalSection m_programNameLock;

    JUCE_DECLARE_NON_COPYABLE (TaJucePrograms)
};
