#pragma once

#include "ta_juce_helpers/processor/TaJuceParams.h"

#include <memory>
#include <vector>

class TaJuceProcessorBase;
class TaJuceHostParameter;

/** The processor's parameter store: the blocks of records (46 programs, a second bank of 46,
    the persistent, internal, A/B and restore blocks), the host parameter objects registered
    with JUCE, and the one place where a value is stored and its change dispatched.

    It asks its processor for the counts of each parameter class, the current program and the
    product's hooks.
*/
class TaJuceParamStore
{
public:
    explicit TaJuceParamStore (TaJuceProcessorBase& owner);
    ~TaJuceParamStore();

    TaJuceParamIndexClass classify (int index) const noexcept;
    /** The record of any index; indices of no class share one spare record. */
    TaJuceParamRecord& getRecord (int index) noexcept;

    /** Program 'program' (0..45; others mean 0) of the program bank and of the second bank. */
    TaJuceParamBlock& programBlock (int program) noexcept;
    TaJuceParamBlock& secondBankBlock (int program) noexcept;
    TaJuceParamBlock& internalParams() noexcept        { return *m_internalParams; }
    TaJuceParamBlock& persistentParams() noexcept      { return *m_persistentParams; }
    /** The host values of the other A/B side. */
    TaJuceParamBlock& abOtherBlock() noexcept          { return *m_abOtherBlock; }
    /** The values that ResetToPreset goes back to. */
    TaJuceParamBlock& presetRestoreBlock() noexcept    { return *m_presetRestoreBlock; }

    void addHostParameter (const juce::String& name, int index, float defaultValue);
    void addPersistentParameter (const juce::String& name, int index, float defaultValue);
    void addInternalParameter (int index, float defaultValue);

    int getNumHostParametersRegistered() const noexcept { return (int) m_hostParams.size(); }
    TaJuceHostParameter* getHostParameter (int index) const noexcept;

    /** Limits the value to 0..1 (NaN stores 0), writes a changed persistent value to the
        settings, marks a change, dispatches it and, when asked and allowed, tells the host. */
    void store (int index, float value, bool notifyHost);
    void dispatchChanged (int index);
    void dispatchAllChanged();
    void setAllChangedFlags (bool changed);
    void captureHostValues (TaJuceParamBlock& block);

    /** Default of host parameter 'index' as declared (0 for other indices). */
    float getDeclaredDefaultValue (int index) const noexcept;

private:
    TaJuceProcessorBase& m_owner;

    std::unique_ptr<TaJuceParamBlock[]> m_programBlocks;      // 46
    std::unique_ptr<TaJuceParamBlock[]> m_secondBankBlocks;   // 46
    std::unique_ptr<TaJuceParamBlock> m_internalParams, m_persistentParams, m_abOtherBlock, m_presetRestoreBlock;
    TaJuceParamRecord m_spareRecord;

    std::vector<TaJuceHostParameter*> m_hostParams;   // owned by the processor (JUCE)

    JUCE_DECLARE_NON_COPYABLE (TaJuceParamStore)
};
