#pragma once

#include <juce_events/juce_events.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class TaJuceProcessorBase;

/** Keeps the host's own copy of the parameter values equal to the processor's, for wrappers
    whose host keeps one (VST3).

    JUCE 7's VST3 wrapper tells its host about a changed value (performEdit) only on the
    plug-in's message thread. A value reported on another thread waits in the wrapper for the
    next audio block, or is dropped while the wrapper itself is setting a value (a program
    change that the host makes through the wrapper's program parameter). On Linux the
    plug-in's message thread is its own until an editor opens, so every program change or
    preset load made by a host thread would leave the host showing old values.

    - Values changed off the message thread are marked, and the message thread reports the
      current value of every marked parameter, each in a gesture of its own (unless the user
      holds one). Marking takes no lock.
    - A value changed on the audio thread through the central setter is reported there too,
      into the wrapper's output of that block, and the message thread reports it again at once
      (one message per batch). (No reported parameter changes there: a program change asked for
      on the audio thread is loaded on the message thread.)
    - A value changed on a host thread is not reported there: the wrapper would keep that
      report for the next audio block and pass it on then, after whatever changed since (a
      state restore that the host makes next in the same call, say). The processor's timer
      reports it once the thread has left its marks alone for a while (timerTick): not while
      the host may still go on in the same call. JUCE's VST3 hosting passes what a plug-in
      reported meanwhile on to the plug-in's controller again at its next tick, so a report
      made before such a restore would undo it (pluginval's state tests).
    - After many values changed together (a program, a preset, an A/B side), the host's copy
      of every host parameter is brought up to date, also of those whose single changes are
      not sent to the host: on the message thread at once, elsewhere by marking them.
    - Before the host saves a state on its own thread (the one that made the processor), what
      is marked is reported, and the host's call waits for it: what the host shows is what it
      saves, however long the message thread is busy with something else (a first editor's
      preparation, a product's long tick, a host slow to take a report), up to a bound far
      above that (kLongestWaitMilliseconds). The wrapper reports nothing for the host's thread
      itself (it calls performEdit on the plug-in's message thread only), so the report cannot
      be made where the save runs.
    - A value the host sets itself is not reported back to it.
    - A state restore drops what waited and reports nothing of its own: the host reads every
      value again after it, and a report arriving later would bring it a value from before.
*/
class TaJuceHostValueSync : private juce::AsyncUpdater
{
public:
    /** 'enabled': the host keeps its own copy of the values and the wrapper holds back values
        reported off the message thread (VST3). Made on the host's thread that makes the
        processor. */
    TaJuceHostValueSync (TaJuceProcessorBase& owner, bool enabled);
    ~TaJuceHostValueSync() override;

    /** Whether the report of host parameter 'index', changed on this thread, is left to the
        message thread (a host thread: see above); it is then marked, or dropped during a
        restore. Lock-free. Otherwise the caller reports it now and calls valueReported. */
    bool defersReport (int index);

    /** The value of host parameter 'index' was just reported to the host, on this thread. */
    void valueReported (int index);

    /** The host itself set the value of 'index' (any thread; lock-free): nothing waiting to be
        reported for it is reported. */
    void valueSetByHost (int index);

    /** Many values changed together: the host's copy of every host parameter follows. */
    void valuesChangedTogether();

    /** The processor's timer, on the message thread: reports the marks of host threads once
        none has been made for kQuietMilliseconds. */
    void timerTick();

    /** On the host's own thread, when it is not the message thread: returns once the message
        thread has reported what is marked (at most kLongestWaitMilliseconds: a wait that runs
        out leaves the rest to the message thread and writes a warning to the log). On the
        message thread it reports them itself; elsewhere it returns at once. Call it holding no
        lock of the processor. */
    void completeReportsForHost();

    /** While one lives, the calling thread restores a state: what waited to be reported is
        dropped (after a pass in progress has ended) and nothing it changes is reported. */
    class ScopedRestore
    {
    public:
        explicit ScopedRestore (TaJuceHostValueSync& sync);
        ~ScopedRestore();

    private:
        TaJuceHostValueSync& m_sync;
        JUCE_DECLARE_NON_COPYABLE (ScopedRestore)
    };

    /** No more reports: waits for one in progress on the message thread. Call before the
        processor's parts go. */
    void shutdown();

    bool isEnabled() const noexcept { return m_enabled; }

    /** Parameters marked and not yet reported again (tests). */
    int getNumPending() const noexcept;

    /** How long a host thread's marks wait after the last one (far longer than a host call). */
    static constexpr int kQuietMilliseconds = 40;

    /** The longest a host's call waits for the message thread's report pass (a save for the
        reports, a restore and the destructor for a pass under way): far above the longest the
        message thread is busy (under a second at load 44; a host's answer to a report may take
        longer), and a bound against a host whose answer waits for the very thread that waits
        here. */
    static constexpr int kLongestWaitMilliseconds = 10000;

private:
    void handleAsyncUpdate() override;
    /** One pass over the marks (message thread), with its bookkeeping for waiting threads. */
    void runPass();
    void reportMarked();
    void mark (int index);
    void markAll();
    void clearMarks();
    /** Audio-thread marks are reported at once; other threads' once they are quiet. */
    void marked();
    bool isRestoringOnThisThread() const noexcept;
    /** Waits until 'done' holds under m_passLock, at most kLongestWaitMilliseconds; false when
        it ran out. */
    template <typename Condition>
    bool waitForPasses (Condition done);
    void warnAboutWait (const char* what);

    static constexpr int kWords = (kTaParamsPerBlock + 31) / 32;

    TaJuceProcessorBase& m_owner;
    const bool m_enabled;
    const juce::Thread::ThreadID m_hostThread;
    std::atomic<juce::uint32> m_marks[kWords] {};
    std::atomic<juce::uint32> m_lastMarkTime { 0 };   // juce::Time::getMillisecondCounter
    std::atomic<juce::Thread::ThreadID> m_restoringThread { nullptr };

    // Passes over the marks: asked for and done, and one running.
    std::atomic<juce::uint64> m_passesAsked { 0 };
    std::mutex m_passLock;
    std::condition_variable m_passEnded;
    juce::uint64 m_passesDone = 0;         // under m_passLock
    bool m_passRunning = false;            // under m_passLock
    bool m_warnedAboutWait = false;        // under m_passLock

    juce::CriticalSection m_reportLock;   // held while reporting; leaf apart from the host's own code
    bool m_shutDown = false;              // under m_reportLock

    JUCE_DECLARE_NON_COPYABLE (TaJuceHostValueSync)
};
