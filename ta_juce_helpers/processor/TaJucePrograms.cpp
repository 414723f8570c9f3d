#include "ta_juce_helpers/processor/TaJucePrograms.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceChangePaths.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"

TaJucePrograms::TaJucePrograms (TaJuceProcessorBase& owner)
    : m_owner (owner)
{
}

void TaJucePrograms::setCurrentProgram (int index)
{
    auto& p = m_owner;

    // A program number outside 0..45 (from a host or a file) means program 0.
    if (index < 0 || index >= kTaNumPrograms)
        index = 0;

    // The program's own values are applied from a copy, after its records took the live
    // values: each store then sees the change as it is heard (a product handler that ignores a
    // store leaving its record as it was still follows the switch), and the other programs'
    // values are never touched.
    auto& target = p.programBlock (index);
    const int n = juce::jmin (p.getNumHostParametersRegistered(), (int) kTaParamsPerBlock);
    auto programValues = std::make_unique<TaJuceParamBlock>();
    programValues->flags = target.flags;

    for (int i = 0; i < n; ++i)
        programValues->records[i].value = target.records[i].value.load();

    if (index != p.currentProgram)
        for (int i = 0; i < n; ++i)
            if (i != p.getABParamIndex() && i != p.getProToolsOnlyParamIndex())
                target.records[i].value = p.getParamRecord (i).value.load();

    p.currentProgram = index;

    {
        const TaJuceChangePaths::ScopedProgramChange programChange (p);
        p.applyParamValues (*programValues, false, true);
    }

    p.needsGuiRefresh = true;
}

void TaJucePrograms::changeProgramName (int index, const juce::String& name)
{
    m_names.set (index, name);
    m_owner.needsGuiRefresh = true;
}

void TaJucePrograms::applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force)
{
    auto& p = m_owner;

    // Take the values first: applying may be the current program's own block.
    const int n = juce::jmin (p.getNumHostParametersRegistered(), (int) kTaParamsPerBlock);
    juce::HeapBlock<float> values ((size_t) juce::jmax (1, n));
    for (int i = 0; i < n; ++i)
        values[i] = block.records[i].value;

    for (int i = 0; i < n; ++i)
    {
        if (i == p.getABParamIndex() || i == p.getProToolsOnlyParamIndex())
            continue;
        if (skipExcluded && p.isParamExcludedFromPresets (i))
            continue;
        p.setParameterValue (i, values[i], force);
    }

    p.captureParameterValues (p.presetRestoreBlock());
    p.hostValuesChangedTogether();
}

void TaJucePrograms::restoreProgramParameters (int program, int first, int end)
{
    auto& p = m_owner;

    end = juce::jmin (end, p.getNumHostParametersRegistered());
    if (juce::MessageManager::existsAndIsCurrentThread())
        p.beginNewTransaction();   // the undo history belongs to the message thread

    const auto& src = p.secondBankBlock (program);
    for (int i = juce::jmax (first, 0); i < end; ++i)
        if (! p.isParamExcludedFromPresets (i))
            p.setParameterValue (i, src.records[i].value, false);

    changeProgramName (p.currentProgram, getSecondBankName (program));
    p.captureParameterValues (p.presetRestoreBlock());
    p.hostValuesChangedTogether();
}

void TaJucePrograms::switchAB (float value)
{
    auto& p = m_owner;
    p.flushPendingUndoRecords();   // earlier changes stay earlier in the history
    const int idx = p.getABParamIndex();
    auto* action = new TaJuceABUndoableAction (&p, 0, idx, p.getParamRecord (idx).value, value);
    action->perform();               // the swap itself runs outside the undo lock
    action->markAlreadyPerformed();
    p.performUndoableAction (action);
}

void TaJucePrograms::copyAToB (float value)
{
    auto& p = m_owner;
    p.flushPendingUndoRecords();
    const int idx = p.getAtoBParamIndex();
    auto* action = new TaJuceABUndoableAction (&p, 1, idx, p.getParamRecord (idx).value, value);
    action->perform();
    action->markAlreadyPerformed();
    p.performUndoableAction (action);
}
