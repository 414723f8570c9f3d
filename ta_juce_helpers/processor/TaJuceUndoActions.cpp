/*
 * Undo records for parameter changes, program or preset steps and A/B switches, each acting on the
 * processor it holds. A null processor makes redo and undo return false. redo applies the recorded
 * new state and undo the old one. The A/B record snapshots both sides' host values when it is
 * built, so undo can put them back.
 */
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

bool TaJuceUndoableAction::redo()
{
    if (processor == nullptr)
        return false;
    processor->storeParameterValue (parameterIndex, newValue, notifyHost);
    return true;
}

bool TaJuceUndoableAction::undo()
{
    if (processor == nullptr)
        return false;
    processor->storeParameterValue (parameterIndex, oldValue, notifyHost);
    return true;
}

// Merges a later change of the same parameter into one record running from this record's old value
// to the next one's new value: 0.2→0.5 then 0.5→0.7 becomes 0.2→0.7. Another record kind, another
// index, or a next change ending on this record's new value gets nullptr, and both records stay
// separate.
juce::UndoableAction* TaJuceUndoableAction::createCoalescedAction (juce::UndoableAction* next)
{
    auto* n = dynamic_cast<TaJuceUndoableAction*> (next);
    if (n == nullptr || n->parameterIndex != parameterIndex || n->newValue == newValue)
        return nullptr;

    return new TaJuceUndoableAction (processor, parameterIndex, oldValue, n->newValue, notifyHost);
}

bool TaJucePresetNavUndoableAction::redo()
{
    if (processor == nullptr)
        return false;

    // With preset files, the processor steps through files using this record's folder and name
    // fields; the flag is false for redo and true for undo.
    if (processor->usePresetFiles)
        processor->navigatePresetFiles (*this, false);
    else
        processor->setCurrentProgram (targetProgram);

    finish();
    return true;
}

bool TaJucePresetNavUndoableAction::undo()
{
    if (processor == nullptr)
        return false;

    if (processor->usePresetFiles)
        processor->navigatePresetFiles (*this, true);
    else
        processor->setCurrentProgram (previousProgram);

    finish();
    return true;
}

// Without preset files, every registered record is flagged changed after the program switch,
// before all values are sent to the host.
void TaJucePresetNavUndoableAction::finish()
{
    if (! processor->usePresetFiles)
        for (int i = 0; i < processor->getNumHostParametersRegistered(); ++i)
            processor->getParamRecord (i).changed = true;

    processor->sendAllParameterValuesToHost();
    processor->needsGuiRefresh = true;
}

// Side A snapshots the current records' values and side B the other block's, over all registered
// host parameters.
TaJuceABUndoableAction::TaJuceABUndoableAction (TaJuceProcessorBase* p, int m, int index, float oldVal, float newVal)
    : processor (p), mode (m), parameterIndex (index), oldValue (oldVal), newValue (newVal)
{
    m_valid = (p != nullptr);
    if (p == nullptr)
        return;

    const int n = p->getNumHostParametersRegistered();
    sideA.resize (n);
    sideB.resize (n);
    for (int i = 0; i < n; ++i)
    {
        sideA.set (i, p->getParamRecord (i).value);
        sideB.set (i, p->abOtherBlock().records[i].value);
    }
}

bool TaJuceABUndoableAction::redo()
{
    if (processor == nullptr)
        return false;

    auto& p = *processor;
    const int n = sideA.size();

    if (mode == 0)
    {
        p.storeParameterValue (parameterIndex, newValue, true);

        // Only a real change swaps the sides, and only for parameters included in A/B: each takes
        // its side-B value while the other block takes its side-A value.
        if (newValue != oldValue)
            for (int i = 0; i < n; ++i)
                if (p.isParamIncludedInAB (i))
                {
                    p.storeParameterValue (i, sideB[i], true);
                    p.abOtherBlock().records[i].value = sideA[i];
                }

        p.hostValuesChangedTogether();
    }
    else
    {
        for (int i = 0; i < n; ++i)
            p.abOtherBlock().records[i].value = sideA[i];
    }

    p.needsGuiRefresh = true;
    return true;
}

bool TaJuceABUndoableAction::undo()
{
    if (processor == nullptr)
        return false;

    auto& p = *processor;
    const int n = sideA.size();

    // Undo stores the old value without host notification, then restores both snapshots for each
    // of the n parameters.
    if (mode == 0)
    {
        p.storeParameterValue (parameterIndex, oldValue, false);
        for (int i = 0; i < n; ++i)
        {
            p.storeParameterValue (i, sideA[i], true);
            p.abOtherBlock().records[i].value = sideB[i];
        }

        p.hostValuesChangedTogether();
    }
    else
    {
        for (int i = 0; i < n; ++i)
            p.abOtherBlock().records[i].value = sideB[i];
    }

    p.needsGuiRefresh = true;
    return true;
}
