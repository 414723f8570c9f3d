/*
 * Holds every parameter value as records in fixed-size blocks. Host parameters live in the block
 * of the live program, persistent ones in their own block and in the product registry, and
 * internal ones in a third block. A store clamps the value to 0..1 and notes whether it changed.
 * It then runs the change dispatch: remembering the user's routing per layout size, reapplying the
 * preset restore block, and finally the owner's parameterChanged callback. Last, the value goes to
 * the host when the owner sends that parameter. Parameter counts and index ranges come from the
 * owner, so records outside them fall to a spare record.
 */
#include "ta_juce_helpers/processor/TaJuceParamStore.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceHostParameter.h"
#include "ta_juce_helpers/processor/TaJucePrograms.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <cmath>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace ta
{
void copyParamBlock (TaJuceParamBlock& dst, const TaJuceParamBlock& src)
{
    // Copying a block onto itself is skipped.
    if (&dst == &src)
        return;
    for (int i = 0; i < kTaParamsPerBlock; ++i)
        dst.records[i] = src.records[i];
    dst.flags = src.flags;
}
} // namespace ta

// Two banks of kTaNumPrograms blocks each, plus one block each for internal, persistent, the other
// A/B side and the preset restore values.
TaJuceParamStore::TaJuceParamStore (TaJuceProcessorBase& owner)
    : m_owner (owner),
      m_programBlocks (new TaJuceParamBlock[kTaNumPrograms]),
      m_secondBankBlocks (new TaJuceParamBlock[kTaNumPrograms]),
      m_internalParams (new TaJuceParamBlock()),
      m_persistentParams (new TaJuceParamBlock()),
      m_abOtherBlock (new TaJuceParamBlock()),
      m_presetRestoreBlock (new TaJuceParamBlock())
{
}

TaJuceParamStore::~TaJuceParamStore() = default;

TaJuceParamIndexClass TaJuceParamStore::classify (int index) const noexcept
{
    // Host indices are tested first, so a host range reaching into another range's start wins
    // there.
    if (index >= 0 && index < m_owner.numHostParams)
        return kParamClassHost;
    if (index >= kTaFirstPersistentParam && index < kTaFirstPersistentParam + m_owner.numPersistentParams)
        return kParamClassPersistent;
    if (index >= kTaFirstInternalParam && index < kTaFirstInternalParam + m_owner.numInternalParams)
        return kParamClassInternal;
    if (index == kTaNoParam || index == 10000)
        return kParamClassSpecial;
    return kParamClassUnknown;
}

TaJuceParamBlock& TaJuceParamStore::programBlock (int program) noexcept
{
    // An out-of-range program reads and writes program 0.
    if (program < 0 || program >= kTaNumPrograms)
        program = 0;
    return m_programBlocks[(size_t) program];
}

TaJuceParamBlock& TaJuceParamStore::secondBankBlock (int program) noexcept
{
    if (program < 0 || program >= kTaNumPrograms)
        program = 0;
    return m_secondBankBlocks[(size_t) program];
}

TaJuceParamRecord& TaJuceParamStore::getRecord (int index) noexcept
{
    // Keeps the offset inside the block when an owner's count exceeds kTaParamsPerBlock.
    auto entry = [] (int e) { return (e < 0 || e >= kTaParamsPerBlock) ? 0 : e; };

    switch (classify (index))
    {
        // Host values follow the live program, so a program change changes which values every host
        // read sees.
        case kParamClassHost:       return programBlock (m_owner.m_programs->getLiveProgram()).records[entry (index)];
        case kParamClassPersistent: return m_persistentParams->records[entry (index - kTaFirstPersistentParam)];
        case kParamClassInternal:   return m_internalParams->records[entry (index - kTaFirstInternalParam)];
        // Special and unknown indices all share one spare record; writes to them are not kept per
        // index.
        default:                    return m_spareRecord;
    }
}

TaJuceHostParameter* TaJuceParamStore::getHostParameter (int index) const noexcept
{
    return (index >= 0 && index < (int) m_hostParams.size()) ? m_hostParams[(size_t) index] : nullptr;
}

void TaJuceParamStore::addHostParameter (const juce::String& name, int index, float defaultValue)
{
    auto& r = getRecord (index);
    r.value = defaultValue;
    r.defaultValue = defaultValue;

    auto* p = new TaJuceHostParameter (m_owner, index, m_owner.getParamIdString (index), name, defaultValue);
    m_owner.addParameter (p);   // the processor owns it
    // Pointers are pushed in call order and looked up by index, so getHostParameter (i) matches
    // index i only when hosts are added in index order.
    m_hostParams.push_back (p);
}

void TaJuceParamStore::addPersistentParameter (const juce::String& name, int index, float defaultValue)
{
    auto& r = getRecord (index);
    r.defaultValue = defaultValue;

    float stored = 0.0f;
    // A registry value is used only when it reads and is finite; it is not clamped here.
    if (ta::readProductRegistryFloat (name, stored) && std::isfinite (stored))
        r.value = stored;
    else
        r.value = defaultValue;
}

void TaJuceParamStore::addInternalParameter (int index, float defaultValue)
{
    auto& r = getRecord (index);
    r.value = defaultValue;
    r.defaultValue = defaultValue;
}

void TaJuceParamStore::store (int index, float value, bool notifyHost)
{
    const auto cls = classify (index);

    // A NaN would pass both comparisons of a plain clamp; it stores 0.
    if (! (value >= 0.0f))
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;

    auto& r = getRecord (index);

    // The registry is written before the record, and only on a real change.
    if (cls == kParamClassPersistent && value != r.value.load())
        ta::writeProductRegistryFloat (m_owner.getParamIdString (index), value);

    // Set on every store, so after storing the same value previousValue equals value.
    r.previousValue = r.value.load();
    r.value = value;

    if (r.value.load() != r.previousValue.load())
    {
        r.changed = true;
        if (m_owner.isParamReportedOnChange (index))
            m_owner.lastReportedParam = index;
        m_owner.needsGuiRefresh = true;
    }

    // Dispatch runs even when the value did not change.
    dispatchChanged (index);

    // The size check keeps back reports for host indices whose parameter object is not yet
    // created.
    if (notifyHost && cls == kParamClassHost && m_owner.isParamSentToHost (index)
        && index < (int) m_hostParams.size())
        m_owner.reportValueToHost (index, value);
}

void TaJuceParamStore::dispatchChanged (int index)
{
    // Only a change carrying the user's gesture is remembered.
    if (index == m_owner.getRoutingParamIndex() && getRecord (index).userGesture)
    {
        // The user's routing is remembered per layout size.
        const float routing = getRecord (index).value;
        const int channels = m_owner.getNumChannels();

        // Example: 2 channels store into the routing default, 8 into the 7.1 one, 10 into the
        // 7.1.2 one; 7, 9 or more than 10 channels store nothing. Each store runs dispatchChanged
        // again on that index.
        if (channels <= 6)
            store (m_owner.getRoutingDefaultParamIndex(), routing, false);
        else if (channels == 8)
            store (m_owner.getRoutingDefault71ParamIndex(), routing, false);
        else if (channels == 10)
            store (m_owner.getRoutingDefault712ParamIndex(), routing, false);
    }

    // Any nonzero value of the reset-to-preset parameter applies the preset restore block.
    if (index == m_owner.getResetToPresetParamIndex() && getRecord (index).value != 0.0f)
        m_owner.applyParamValues (*m_presetRestoreBlock, false, false);

    // The owner's callback runs last, after the routing and preset side effects.
    m_owner.parameterChanged (index);
}

void TaJuceParamStore::dispatchAllChanged()
{
    // Uses the count of registered host parameters, not numHostParams.
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
    {
        dispatchChanged (i);
        m_owner.needsGuiRefresh = true;
    }
    for (int i = 0; i < m_owner.numPersistentParams; ++i)
    {
        dispatchChanged (kTaFirstPersistentParam + i);
        m_owner.needsGuiRefresh = true;
    }
    for (int i = 0; i < m_owner.numInternalParams; ++i)
    {
        dispatchChanged (kTaFirstInternalParam + i);
        m_owner.needsGuiRefresh = true;
    }
}

void TaJuceParamStore::setAllChangedFlags (bool changed)
{
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
        getRecord (i).changed = changed;
    for (int i = 0; i < m_owner.numPersistentParams; ++i)
        getRecord (kTaFirstPersistentParam + i).changed = changed;
    for (int i = 0; i < m_owner.numInternalParams; ++i)
        getRecord (kTaFirstInternalParam + i).changed = changed;
}

void TaJuceParamStore::captureHostValues (TaJuceParamBlock& block)
{
    // Copies only values; the block's defaults, flags and other fields stay as they were.
    for (int i = 0; i < getNumHostParametersRegistered() && i < kTaParamsPerBlock; ++i)
        block.records[i].value = getRecord (i).value.load();
}

float TaJuceParamStore::getDeclaredDefaultValue (int index) const noexcept
{
    // Declarations put each host parameter's default into program 0; nothing changes it later.
    if (index < 0 || index >= m_owner.numHostParams || index >= kTaParamsPerBlock)
        return 0.0f;
    return m_programBlocks[0].records[index].defaultValue;
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
