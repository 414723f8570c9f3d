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
    JUCE's shutdown deletes it (DeletedAtShutdown), writing every queued line before it ends.

    Callers only take spin locks for short list and queue operations; the thread does all file
    work with no lock held, so a slow or blocked file (a pipe nobody reads) stalls the thread
    and never a caller.
*/
class TaJuceLogThread : public juce::Thread,
                        public juce::DeletedAtShutdown
{
public:
    ~TaJuceLogThread() override;

    /** The running instance, or null before the first use and after shutdown. */
    static TaJuceLogThread* getInstanceWithoutCreating() noexcept;

    /** The index of the log with this handle in a list sorted by handle; -1 when absent. */
    static int findLogInfoIndex (const juce::ReferenceCountedArray<LogInfo>& logs, int handle) noexcept;

    /** Appends the queued lines to the log's file (see the .cpp); true when the file opened. */
    static bool writeLogToFile (LogInfo& log);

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

    /** Writes the busiest log until no log has lines left; a log whose file did not open is
        left for the next wake-up, so that it neither spins the thread nor holds up the others. */
    void flushPendingLogs();

    /** Drops the logs that no logger holds any more and that have nothing left to write. */
    void removeUnusedLogs();

    juce::ReferenceCountedArray<LogInfo> m_logs;    // ordered by handle
    TaSpinLock m_listLock;

    JUCE_DECLARE_NON_COPYABLE (TaJuceLogThread)
};

//==============================================================================
// Callable from any thread.

/** The process-wide logging thread, created and started on first use. */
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
    queued, and is written only at the start of a new or empty file. */
void enqueueLogLine (int handle, const juce::String& text, bool header);
