#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"

/** The names of one bank's 46 programs.

    Hosts read and write program names on their own threads (the program list, renaming, state
    chunks), the message thread writes them (a preset names the current program) and the
    editor reads them: every read and write goes through here and takes the bank's lock, a
    leaf. A program number outside 0..45 means program 0, as for the program blocks.
*/
class TaJuceProgramNames
{
public:
    TaJuceProgramNames() = default;

    juce::String get (int program) const;
    void set (int program, const juce::String& name);

private:
    static int indexOf (int program) noexcept;

    mutable juce::CriticalSection m_lock;
    juce::String m_names[kTaNumPrograms];   // under m_lock

    JUCE_DECLARE_NON_COPYABLE (TaJuceProgramNames)
};
