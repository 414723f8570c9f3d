#include "ta_juce_helpers/processor/TaJuceChangePaths.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceHostParameter.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"
#include "ta_juce_helpers/core/TaJuceMessageThread.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using RecursionRecord = TaJuceChangePaths::RecursionRecord;

constexpr int kMaxProcessorsPerThread = 16;

/** Per thread and per processor: the record of nested central sets.

    A set made from a product handler on one thread must not be mistaken for a nested set of
    another thread's change of the same processor, so the record lives per thread. */
RecursionRecord& threadRecordFor (const TaJuceProcessorBase* p)
{
    thread_local RecursionRecord records[kMaxProcessorsPerThread];

    RecursionRecord* freeSlot = nullptr;
    for (auto& r : records)
    {
        if (r.processor == p)
            return r;
        if (freeSlot == nullptr && r.processor == nullptr)
            freeSlot = &r;
    }

    if (freeSlot == nullptr)
    {
        // Reuse an idle slot: one whose processor has no set in progress on this thread.
        for (auto& r : records)
            if (r.depth == 0 && ! r.inParameterSetter && r.programChanges == 0)
            {
                freeSlot = &r;
                break;
            }
    }

    if (freeSlot == nullptr)
        freeSlot = &records[0];

    *freeSlot = RecursionRecord();
    freeSlot->processor = p;
    return *freeSlot;
}

bool isMessageThread() noexcept
{
    return ta::isMessageThread();
}
} // namespace

//==============================================================================
TaJuceChangePaths::ScopedProgramChange::ScopedProgramChange (const TaJuceProcessorBase& processor)
    : m_programChanges (processor.m_changePaths->recursionRecord().programChanges)
{
    ++m_programChanges;
}

TaJuceChangePaths::ScopedProgramChange::~ScopedProgramChange()
{
    if (m_programChanges > 0)
        --m_programChanges;
}

//==============================================================================
TaJuceChangePaths::TaJuceChangePaths (TaJuceProcessorBase& owner)
    : m_owner (owner)
{
    m_audioThreadRecord.processor = &owner;
}

TaJuceChangePaths::RecursionRecord& TaJuceChangePaths::recursionRecord()
{
    if (m_owner.isOnAudioThread())
        return m_audioThreadRecord;
    return threadRecordFor (&m_owner);
}

TaJuceChangePaths::~TaJuceChangePaths()
{
    m_undoManager.clearUndoHistory();
}

void TaJuceChangePaths::setParameterValue (int index, float value, bool force)
{
    auto& p = m_owner;
    const bool onAudioThread = p.isOnAudioThread();
    ensureParameterGestureBegun (index);

    if (index == p.getUndoParamIndex() || index == p.getRedoParamIndex()
        || index == p.getABParamIndex() || index == p.getAtoBParamIndex()
        || index == p.getPresetPrevParamIndex() || index == p.getPresetNextParamIndex())
    {
        runCommandParameter (index, value);
        return;
    }

    auto& rec = onAudioThread ? m_audioThreadRecord : threadRecordFor (&p);

    if (rec.depth < 256)
        rec.stack[rec.depth++] = index;
    else
        juce::Logger::outputDebugString ("ERROR: check for recursion. Your callstack is likely going infinitely recur through setParam. Check that you have proper recursion checks or change your code to avoid this!");

    if (rec.inParameterSetter && ! rec.settingMetaParameter)
    {
        juce::Logger::outputDebugString ("ERROR: A parameter was changed by another parameter without the META flag set");
        for (int i = 0; i < rec.depth; ++i)
            juce::Logger::outputDebugString (juce::String (i) + ": " + p.getParameterName (rec.stack[i]));
    }

    const bool savedInSetter = rec.inParameterSetter;
    const bool savedMeta = rec.settingMetaParameter;
    rec.inParameterSetter = true;
    rec.settingMetaParameter = p.isMetaParameter (index);

    const float old = p.getParamRecord (index).value;
    const float t = p.paramChangeTolerance;

    if (force || value > old + t || value < old - t)
    {
        // The value is stored (and the product's handler runs) before the undo step is
        // recorded, so that no product code runs under the undo lock. (A host parameter is
        // reported to the host at once, also on the audio thread, where JUCE's VST3 wrapper
        // passes it on with the block. Programs are loaded off the audio thread.)
        p.storeParameterValue (index, value, true);

        if (p.isParamUndoable (index) && rec.programChanges == 0)
            recordUndoStep (index, old, value, ! onAudioThread && isMessageThread());
    }

    rec.inParameterSetter = savedInSetter;
    rec.settingMetaParameter = savedMeta;
    if (rec.depth > 0)
        --rec.depth;
}

void TaJuceChangePaths::runCommandParameter (int index, float value)
{
    auto& p = m_owner;
    const bool onMessageThread = isMessageThread();

    if (index == p.getUndoParamIndex() || index == p.getRedoParamIndex())
    {
        if (value != 1.0f)
            return;

        const bool isUndo = (index == p.getUndoParamIndex());

        if (! onMessageThread)
        {
            // The undo history belongs to the message thread: the timer carries it out.
            (isUndo ? m_pendingUndoCommands : m_pendingRedoCommands).fetch_add (1);
            return;
        }

        flushPendingUndoRecords();
        if (isUndo) m_undoManager.undo(); else m_undoManager.redo();
        p.needsGuiRefresh = true;
        return;
    }

    if (index == p.getABParamIndex())
    {
        if (! onMessageThread)
        {
            m_pendingABValue = value;
            m_pendingABSwitch = true;
            return;
        }

        p.switchAB (value);
        return;
    }

    if (value != 1.0f)
        return;

    if (index == p.getAtoBParamIndex())
    {
        if (! onMessageThread)
            m_pendingAtoBCommands.fetch_add (1);
        else
            p.copyAToB (value);
        return;
    }

    // Preset (or program) steps.
    const bool next = (index == p.getPresetNextParamIndex());

    if (! onMessageThread)
    {
        (next ? m_pendingPresetNextCommands : m_pendingPresetPrevCommands).fetch_add (1);
        return;
    }

    auto action = std::make_unique<TaJucePresetNavUndoableAction> (&p, next ? 1 : 0);

    if (! p.usePresetFiles)
    {
        // (The program the host reads: one asked for on the audio thread is the current one.)
        const int current = p.getCurrentProgram();
        action->previousProgram = current;

        if (action->mode == 0)
            action->targetProgram = (current - 1 < 0) ? p.getNumPrograms() - 1 : current - 1;
        else
            action->targetProgram = (current + 1 > p.getNumPrograms() - 1) ? 0 : current + 1;
    }

    // The step is taken first; the undo manager then only records it. (Loaded preset
    // values are recorded before it, so undoing returns to the exact values before the
    // step; program values make no steps of their own, see setCurrentProgram.)
    flushPendingUndoRecords();
    action->redo();
    action->markAlreadyPerformed();
    performUndoableAction (action.release());
}

void TaJuceChangePaths::recordUndoStep (int index, float oldValue, float newValue, bool onMessageThread)
{
    if (onMessageThread)
    {
        // A change made by a product handler while an undo or redo runs cannot be recorded
        // (the undo manager refuses new actions then); its value is stored all the same.
        if (m_undoManager.isPerformingUndoRedo())
            return;

        flushPendingUndoRecords();
        auto* action = new TaJuceUndoableAction (&m_owner, index, oldValue, newValue, true);
        action->markAlreadyPerformed();
        performUndoableAction (action);
        return;
    }

    // Audio, automation or host threads: no lock, no allocation and no waiting on the message
    // thread; the record is handed over through a fixed queue that the timer drains.
    if (! m_pendingUndo.push ({ index, oldValue, newValue }))
        m_droppedUndoRecords.fetch_add (1);   // the timer reports it
}

void TaJuceChangePaths::flushPendingUndoRecords()
{
    jassert (isMessageThread() || ! juce::MessageManager::getInstanceWithoutCreating());

    // While an undo or redo runs the undo manager would refuse the records: they wait.
    if (m_undoManager.isPerformingUndoRedo())
        return;

    PendingUndoRecord rec;
    while (m_pendingUndo.pop (rec))
    {
        auto* action = new TaJuceUndoableAction (&m_owner, rec.index, rec.oldValue, rec.newValue, true);
        action->markAlreadyPerformed();
        performUndoableAction (action);
    }
}

void TaJuceChangePaths::performUndoableAction (juce::UndoableAction* action)
{
    if (m_undoManager.isPerformingUndoRedo())
    {
        // The undo manager refuses new actions while it undoes or redoes.
        delete action;
        return;
    }

    const juce::ScopedLock sl (m_owner.undoLock);
    m_undoManager.perform (action);
}

void TaJuceChangePaths::ensureParameterGestureBegun (int index)
{
    auto& p = m_owner;

    if (index == p.getProToolsOnlyParamIndex() || p.classifyParamIndex (index) != kParamClassHost)
        return;

    if (! p.isParamSentToHost (index))
        return;

    // Without a control held nothing is begun: known without a lock (host automation and
    // the frame-rate write-back pass here on the audio thread).
    if (! p.getParamRecord (index).userGesture && ! m_anyUserGesture.load (std::memory_order_acquire))
        return;

    auto* param = p.getHostParameterObject (index);

    // Test and add in one step under the array's lock, so that a gesture is begun once only.
    if (p.getParamRecord (index).userGesture || m_userGestureParams.contains (index))
    {
        bool added;
        {
            const juce::ScopedLock sl (m_userGestureParams.getLock());
            added = m_userGestureParams.addIfNotAlreadyThere (index);
            m_anyUserGesture.store (true, std::memory_order_release);
        }
        if (added && param != nullptr)
            param->beginChangeGesture();
        return;
    }

    if (! m_userGestureParams.isEmpty() && m_autoGestureParams.addIfNotAlreadyThere (index) && param != nullptr)
        param->beginChangeGesture();
}

void TaJuceChangePaths::endParameterGesture (int index)
{
    auto& p = m_owner;

    if (index < 0 || index >= p.numHostParams || ! p.isParamSentToHost (index))
        return;

    if (auto* param = p.getHostParameterObject (index))
        param->endChangeGesture();

    {
        const juce::ScopedLock sl (m_userGestureParams.getLock());
        m_userGestureParams.removeFirstMatchingValue (index);
        m_anyUserGesture.store (! m_userGestureParams.isEmpty(), std::memory_order_release);
    }

    if (m_userGestureParams.isEmpty())
    {
        // Taken out and emptied in one step: a gesture begun meanwhile on another thread is
        // either ended here or left for the next release, never dropped unended.
        juce::Array<int, juce::CriticalSection> autos;
        m_autoGestureParams.swapWith (autos);
        for (auto i : autos)
            if (auto* other = p.getHostParameterObject (i))
                other->endChangeGesture();

        const juce::ScopedLock sl (m_userGestureParams.getLock());
        m_userGestureParams.clear();
        m_anyUserGesture.store (false, std::memory_order_release);
    }
}

void TaJuceChangePaths::sendAllParameterValuesToHost()
{
    auto& p = m_owner;

    for (int i = 0; i < p.getNumHostParametersRegistered(); ++i)
        if (p.isParamSentToHost (i))
            p.reportValueToHost (i, p.getParamRecord (i).value);
}

void TaJuceChangePaths::clearUndoHistoryFromAnyThread()
{
    if (isMessageThread())
    {
        flushPendingUndoRecords();
        m_undoManager.clearUndoHistory();
        m_clearUndoRequested = false;
    }
    else
    {
        // The undo history belongs to the message thread: the next tick there clears it,
        // together with the records of this load that wait for it.
        m_clearUndoRequested = true;
    }
}

void TaJuceChangePaths::messageThreadTick()
{
    auto& p = m_owner;

    flushPendingUndoRecords();
    if (m_clearUndoRequested.exchange (false))
        m_undoManager.clearUndoHistory();

    for (int n = m_pendingUndoCommands.exchange (0); n > 0; --n) { m_undoManager.undo(); p.needsGuiRefresh = true; }
    for (int n = m_pendingRedoCommands.exchange (0); n > 0; --n) { m_undoManager.redo(); p.needsGuiRefresh = true; }

    if (m_pendingABSwitch.exchange (false))
        p.switchAB (m_pendingABValue);
    for (int n = m_pendingAtoBCommands.exchange (0); n > 0; --n)
        p.copyAToB (1.0f);
    for (int n = m_pendingPresetPrevCommands.exchange (0); n > 0; --n)
        setParameterValue (p.getPresetPrevParamIndex(), 1.0f, false);
    for (int n = m_pendingPresetNextCommands.exchange (0); n > 0; --n)
        setParameterValue (p.getPresetNextParamIndex(), 1.0f, false);

    const int dropped = m_droppedUndoRecords.load();
    if (dropped != m_reportedDroppedUndoRecords)
    {
        juce::Logger::writeToLog ("WARNING: " + juce::String (dropped - m_reportedDroppedUndoRecords)
                                  + " undo steps of changes made outside the message thread were not kept (hand-over queue full)");
        m_reportedDroppedUndoRecords = dropped;
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
