#include "ta_juce_helpers/processor/TaJucePrograms.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceChangePaths.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"

TaJucePrograms::TaJucePrograms (TaJuceProcessorBase& owner)
    : m_owner (owner)
{
}

namespace
{
/** A program number outside 0..45 (from a host or a file) means program 0. */
int programIndexOf (int index) noexcept
{
    return (index < 0 || index >= kTaNumPrograms) ? 0 : index;
}
} // namespace

void TaJucePrograms::setCurrentProgram (int index)
{
    index = programIndexOf (index);

    // Loading runs the product's handlers and reports every value to the host (JUCE's
    // listener locks, messages): not on the audio thread.
    if (m_owner.isOnAudioThread())
    {
        m_handOver.request (index);
        return;
    }

    loadProgram (index);
}

int TaJucePrograms::getCurrentProgram() const noexcept
{
    const int asked = m_handOver.askedProgram();
    return asked != TaJuceProgramHandOver::kNone ? asked : m_owner.currentProgram.load();
}

int TaJucePrograms::getLiveProgram() const noexcept
{
    const int live = m_handOver.liveProgram();
    return live != TaJuceProgramHandOver::kNone ? live : m_owner.currentProgram.load();
}

void TaJucePrograms::setHostValue (int index, float value)
{
    auto& p = m_owner;

    if (index < 0 || index >= kTaParamsPerBlock)
        return;

    m_handOver.setHostValue (index, value,
                             [&p] (int i, float v) { p.storeHostValue (i, v, false); },
                             [&p] (int program, int i, float v) { p.programBlock (program).records[i].value = v; });
}

void TaJucePrograms::loadProgram (int index)
{
    index = programIndexOf (index);
    const juce::ScopedLock sl (m_loadLock);

    // A change from inside a load of this thread (a host answering one of its reports) comes
    // after it, as one asked for on the audio thread does.
    if (m_handOver.loadingProgram() != TaJuceProgramHandOver::kNone)
    {
        m_handOver.request (index);
        return;
    }

    m_handOver.beginLoad (index);
    loadBegun (index);
}

void TaJucePrograms::loadRequestedProgram()
{
    if (m_handOver.requestedProgram() == TaJuceProgramHandOver::kNone)
        return;

    const juce::ScopedLock sl (m_loadLock);

    // (A host that saves from inside a report of a load of this thread saves what is loaded
    // so far.) A program asked for meanwhile stays for the next time.
    if (m_handOver.loadingProgram() == TaJuceProgramHandOver::kNone)
        if (const int requested = m_handOver.beginRequestedLoad(); requested != TaJuceProgramHandOver::kNone)
            loadBegun (requested);
}

void TaJucePrograms::loadBegun (int index)
{
    apply (index);

    // The host's values of the time of the load come after the program's own: the later
    // change. The host hears one unless the load reported that same value (its copy may hold
    // the program's value now), and its copy of every parameter follows.
    bool anySet = false;
    m_handOver.endLoad ([this, &anySet] (int i, float v)
    {
        if (m_owner.getParamRecord (i).value.load() != v)
        {
            m_owner.storeHostValue (i, v, true);
            anySet = true;
        }
    });

    if (anySet)
        m_owner.hostValuesChangedTogether();
}

void TaJucePrograms::apply (int index)
{
    auto& p = m_owner;

    // The program's own values are applied from a copy, after its records took the live
    // values of the program left: each store then sees the change as it is heard (a product
    // handler that ignores a store leaving its record as it was still follows the switch), and
    // the other programs' values are never touched. (Values the host set while this program
    // waited to be loaded are its own: they are in the copy. Those it sets from now on wait
    // for the load's end: loadBegun.)
    auto& target = p.programBlock (index);
    const auto& left = p.programBlock (p.currentProgram);
    const int n = juce::jmin (p.getNumHostParametersRegistered(), (int) kTaParamsPerBlock);
    auto programValues = std::make_unique<TaJuceParamBlock>();
    programValues->flags = target.flags;

    for (int i = 0; i < n; ++i)
        programValues->records[i].value = target.records[i].value.load();

    if (&target != &left)
        for (int i = 0; i < n; ++i)
            if (i != p.getABParamIndex() && i != p.getProToolsOnlyParamIndex())
                target.records[i].value = left.records[i].value.load();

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
