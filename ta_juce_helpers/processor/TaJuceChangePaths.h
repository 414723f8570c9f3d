#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/core/TaBoundedQueue.h"

#include <atomic>
#include <memory>

class TaJuceProcessorBase;

/** The change paths of one processor: the central setter with its recursion record, host
    gestures, the undo history (the processor's juce::UndoManager), and the hand-over of
    changes and commands made off the message thread.

    The undo history belongs to the message thread. Changes made on audio, automation or
    host threads leave their undo records in a fixed queue, and their undo, redo, A/B and
    preset-step commands in counters; the 50 ms timer (messageThreadTick) carries them out.

    A central set on the processor's audio thread (TaJuceProcessorBase::isOnAudioThread; the
    frame-rate write-back) takes no lock of its own, makes no system call and allocates
    nothing: whether a control is held is known from an atomic flag (only then are the gesture
    arrays locked), its undo record goes through the lock-free queue, and its recursion record
    is one of the processor's own instead of a thread-local one. The report of a host parameter
    to the host's listeners (JUCE takes its listener locks there) would stay on that thread,
    where JUCE's wrappers need it; no parameter that is reported is set there (a program
    change asked for there is loaded by the message thread: TaJucePrograms).
*/
class TaJuceChangePaths
{
public:
    explicit TaJuceChangePaths (TaJuceProcessorBase& owner);
    ~TaJuceChangePaths();

    juce::UndoManager& getUndoManager() noexcept        { return m_undoManager; }

    /** The central setter (see TaJuceProcessorBase::setParameterValue). */
    void setParameterValue (int index, float value, bool force);
    void ensureParameterGestureBegun (int index);
    void endParameterGesture (int index);
    /** Hands an action to the undo history under the undo lock; while an undo or redo runs
        it is deleted instead (the undo manager refuses new actions then). */
    void performUndoableAction (juce::UndoableAction* action);
    void sendAllParameterValuesToHost();

    /** Moves undo records made on other threads into the undo history (message thread). */
    void flushPendingUndoRecords();
    int getNumDroppedUndoRecords() const noexcept       { return m_droppedUndoRecords.load(); }
    int getNumPendingUndoRecords() const noexcept       { return m_pendingUndo.size(); }

    /** Clears the history now on the message thread, else on the next tick there. */
    void clearUndoHistoryFromAnyThread();

    /** The timer's share on the message thread: pending records, commands and the report of
        dropped records. */
    void messageThreadTick();

    /** While one lives on a thread, the values that this processor's program change sets on
        that thread make no undo steps: the program change is one step of its own (or, from
        the host, none, like host automation). */
    class ScopedProgramChange
    {
    public:
        explicit ScopedProgramChange (const TaJuceProcessorBase& processor);
        ~ScopedProgramChange();

    private:
        int& m_programChanges;
        JUCE_DECLARE_NON_COPYABLE (ScopedProgramChange)
    };

    /** The record of nested central sets of one processor on one thread. */
    struct RecursionRecord
    {
        const TaJuceProcessorBase* processor = nullptr;
        int stack[256] {};
        int depth = 0;
        bool inParameterSetter = false;
        bool settingMetaParameter = false;
        int programChanges = 0;   // program changes in progress: their values are not recorded one by one
    };

private:
    struct PendingUndoRecord { int index; float oldValue; float newValue; };

    /** The calling thread's record for this processor: the processor's own on its audio
        thread (no thread-local storage there: a plug-in's first use of it on a thread may
        allocate), a thread-local one elsewhere. */
    RecursionRecord& recursionRecord();

    void runCommandParameter (int index, float value);
    void recordUndoStep (int index, float oldValue, float newValue, bool onMessageThread);

    TaJuceProcessorBase& m_owner;
    juce::UndoManager m_undoManager;

    juce::Array<int, juce::CriticalSection> m_userGestureParams, m_autoGestureParams;
    /** m_userGestureParams is not empty (written under its lock, read without). */
    std::atomic<bool> m_anyUserGesture { false };

    // Undo records of changes made off the message thread wait here for the timer.
    static constexpr int kPendingUndoCapacity = 1024;
    TaBoundedQueue<PendingUndoRecord, kPendingUndoCapacity> m_pendingUndo;
    std::atomic<int> m_droppedUndoRecords { 0 };

    // The audio thread's record of nested sets (see recursionRecord).
    RecursionRecord m_audioThreadRecord;

    int m_reportedDroppedUndoRecords = 0;   // message thread

    // Undo, redo, A/B, A-to-B and preset steps asked for off the message thread.
    std::atomic<int> m_pendingUndoCommands { 0 };
    std::atomic<int> m_pendingRedoCommands { 0 };
    std::atomic<bool> m_pendingABSwitch { false };
    TaRelaxed<float> m_pendingABValue { 0.0f };
    std::atomic<int> m_pendingAtoBCommands { 0 };
    std::atomic<int> m_pendingPresetPrevCommands { 0 };
    std::atomic<int> m_pendingPresetNextCommands { 0 };

    /** The undo history is to be cleared by the next tick on the message thread. */
    std::atomic<bool> m_clearUndoRequested { false };

    JUCE_DECLARE_NON_COPYABLE (TaJuceChangePaths)
};
