/*
 * Keeps one bank's program names behind its lock, and maps any program number outside the valid
 * range to program 0 for both reads and writes.
 */
#include "ta_juce_helpers/processor/TaJuceProgramNames.h"

int TaJuceProgramNames::indexOf (int program) noexcept
{
    return (program < 0 || program >= kTaNumPrograms) ? 0 : program;
}

juce::String TaJuceProgramNames::get (int program) const
{
    const juce::ScopedLock sl (m_lock);
    return m_names[indexOf (program)];
}

void TaJuceProgramNames::set (int program, const juce::String& name)
{
    const juce::ScopedLock sl (m_lock);
    m_names[indexOf (program)] = name;
}
