#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"
#include "ta_juce_helpers/processor/TaJuceProgramNames.h"

class TaJuceProcessorBase;

/** Programs and A/B comparison of one processor: the switch between the 46 programs, their
    names, applying a block of values, the second bank, and the A/B switch and copy.

    The names of both banks are kept here (TaJuceProgramNames: every read and write takes the
    bank's lock); everything else runs on the thread of the change.
*/
class TaJucePrograms
{
public:
    explicit TaJucePrograms (TaJuceProcessorBase& owner);

    void setCurrentProgram (int index);
    juce::String getProgramName (int index) const                 { return m_names.get (index); }
    void changeProgramName (int index, const juce::String& name);
    /** The names of the second bank's programs (the factory items of a preset browser). */
    juce::String getSecondBankName (int index) const              { return m_secondBankNames.get (index); }
    void setSecondBankName (int index, const juce::String& name)  { m_secondBankNames.set (index, name); }

    /** Sets every host value of the block through the central setter (except the A/B and
        the Pro Tools-only parameters, and with 'skipExcluded' those left out of presets), then
        takes the values as the restore point. */
    void applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force);
    void restoreProgramParameters (int program, int first, int end);
    void switchAB (float value);
    void copyAToB (float value);

private:
    TaJuceProcessorBase& m_owner;
    TaJuceProgramNames m_names, m_secondBankNames;

    JUCE_DECLARE_NON_COPYABLE (TaJucePrograms)
};
