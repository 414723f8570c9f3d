#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "ta_juce_helpers/core/TaJuceLogInfo.h"
#include "ta_juce_helpers/core/TaSpinLock.h"

#include <cstdint>

//==============================================================================
/**
    The process-wide "Logging Thread": appends the lines that loggers queue to their files, so
    that a caller on any thread (audio, message, worker) never waits for a file.

    Each log file is one registered LogInfo with its own queue; loggers that open the same name
    share it. The thread is created by the first call of the functions below and runs until
    JUCE's shutdown deletes it (DeletedAtShutdown).

    Callers only take spin locks for short list and queue operations; the thread does all file
    work with no lock held. Files are written without waiting: a pipe that is full, a disk that
    is full or a file that does not open leaves the lines that did not go out queued (a write
    that stopped inside a line goes on from there), sets the log's status to false and is tried
    again at the next wake-up. A queue keeps at most LogInfo::maxPendingBytes; what goes beyond
    is dropped and a note of how many lines takes their place in the file.

    At shutdown the thread writes what is queued for at most exitFlushMilliseconds, then drops
    what is left and reports it to the debugger output. The free functions hold the thread
    while they use it, so none of them touches it once it has ended.
*/
class TaJuceLogThread : public juce::Thread,
                        public juce::DeletedAtShutdown
{
public:
    ~TaJuceLogThread() override;

    /** How long the thread goes on writing once it is asked to end, and how long it goes on
        while nothing at all can be written. */
    static constexpr int exitFlushMilliseconds = 1500;
    static constexpr juce::uint32 exitIdleMilliseconds = 200;

    /** The running instance, or null before the first use and after shutdown. The pointer is
        only safe to use while nothing can end the thread; the free functions below are. */
    static TaJuceLogThread* getInstanceWithoutCreating() noexcept;

    /** Calls fn with the running thread (started when there is none) and returns its result;
        the thread cannot end while fn runs. */
    template <typename Function>
    static auto withInstance (Function&& fn)
    {
        const TaSpinLock::ScopedLock lock (instanceLock());
        return fn (getOrCreateWhileLocked());
    }

    /** Calls fn with the running thread when there is one; the thread cannot end while fn runs. */
    template <typename Function>
    static void ifRunning (Function&& fn)
    {
        const TaSpinLock::ScopedLock lock (instanceLock());

        if (auto* thread = instanceWhileLocked())
            fn (*thread);
    }

    /** The index of the log with this handle in a list sorted by handle; -1 when absent. */
    static int findLogInfoIndex (const juce::ReferenceCountedArray<LogInfo>& logs, int handle) noexcept;

    /** Appends the queued lines to the log's file without waiting (see the .cpp); true when
        every line taken went out. madeProgress, when given, tells whether any byte did. */
    static bool writeLogToFile (LogInfo& log, bool* madeProgress = nullptr);

    //==============================================================================
    // Used by the free functions below.
    int openLog (const juce::String& name);
    void closeLog (int handle);
    bool getLogStatus (int handle) const;
    bool logHasData (int handle) const;
    void setLogMaxFileSize (int handle, std::int64_t size);
    void enqueueLogLine (int handle, const juce::String& text, bool header);

    /** The log with this handle, with a reference held; null when there is none. */
    LogInfo::Ptr findLog (int handle) const;

    void run() override;

private:
    TaJuceLogThread();
    friend TaJuceLogThread* getLogThread();

    static TaSpinLock& instanceLock() noexcept;
    static TaJuceLogThread* instanceWhileLocked() noexcept;
    static TaJuceLogThread& getOrCreateWhileLocked();

    /** Writes the busiest log until no log has lines left or the thread is asked to end; a log
        whose write failed is left for the next wake-up, so that it neither spins the thread nor
        holds up the others. */
    void flushPendingLogs();

    /** At the end: writes what is queued, and what comes meanwhile, until nothing is left,
        nothing could be written for exitIdleMilliseconds, or exitFlushMilliseconds have
        passed. */
    void flushAtExit();

    /** Empties the list, reporting every line that was never written. */
    void dropAllLogs();

    /** Drops the logs that no logger holds any more and that have nothing left to write. */
    void removeUnusedLogs();

    juce::ReferenceCountedArray<LogInfo> m_logs;    // ordered by handle
    TaSpinLock m_listLock;

    JUCE_DECLARE_NON_COPYABLE (TaJuceLogThread)
};

//==============================================================================
// Callable from any thread.

/** The process-wide logging thread, created and started on first use. The pointer is only
    safe to use while nothing can end the thread (see TaJuceLogThread::withInstance). */
TaJuceLogThread* getLogThread();

/** Registers a log by name (exact text) and returns its handle; a name already registered
    gets one more user and its existing handle. */
int openLog (const juce::String& name);

/** One user less; the log goes once it has no users and nothing left to write. */
void closeLog (int handle);

/** The result of the log's last write; true when there is no such log. */
bool getLogStatus (int handle);

/** True when the log has queued lines or its file exists; false when there is no such log. */
bool logHasData (int handle);

/** Stores the log's size limit (the writer does not enforce it). */
void setLogMaxFileSize (int handle, std::int64_t size);

/** Queues a line for the log and wakes the thread. A header line is kept only when nothing is
    queued, and is written only at the start of a new or empty file. A line that would take the
    queue beyond LogInfo::maxPendingBytes is dropped and counted, and the status becomes false. */
void enqueueLogLine (int handle, const juce::String& text, bool header);
