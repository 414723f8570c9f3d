#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/core/TaSpinLock.h"

#include <cstdint>

/** One log file registered with the logging thread (TaJuceLogThread), shared by every
    TaJuceLogger that opened the same name.

    name, handle and filePath never change. useCount and maxFileSize are guarded by the
    thread's list lock; the queue (pending and the fields after it) and status by the log's
    own lock.
*/
class LogInfo : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LogInfo>;

    /** At most this much text (UTF-8 bytes and line ends) waits in a log's queue; lines that
        would go beyond it are dropped and counted, and a note of how many takes their place in
        the file. One line is always taken into an empty queue, however long. */
    static constexpr std::int64_t maxPendingBytes = 4 * 1024 * 1024;

    LogInfo (const juce::String& logName, int logHandle)
        : name (logName), handle (logHandle), filePath (makeAbsolutePath (logName))
    {}

    /** The name as an absolute path; a relative name lies in the current working folder. */
    static juce::String makeAbsolutePath (const juce::String& logName)
    {
        if (logName.isEmpty())
            return {};

        if (juce::File::isAbsolutePath (logName))
            return juce::File (logName).getFullPathName();

        return juce::File::getCurrentWorkingDirectory().getChildFile (logName).getFullPathName();
    }

    /** The bytes a queued line counts for against maxPendingBytes. */
    static std::int64_t queuedSize (const juce::String& line)
    {
        return (std::int64_t) line.getNumBytesAsUTF8() + 2;
    }

    const juce::String name;                    // key under which openLog finds the log
    const int handle;                           // process-wide, only grows
    int useCount = 1;                           // loggers that opened it and did not close it
    std::int64_t maxFileSize = 104857600;       // stored per log; not enforced by the writer

    TaSpinLock lock;
    juce::StringArray pending;                  // lines waiting to be written
    bool status = true;                         // false after a write that left lines unwritten,
                                                // or a line dropped, until a write takes all
    const juce::String filePath;                // the file written
    bool headerPending = false;                 // the first pending line is a header line
    std::int64_t pendingBytes = 0;              // queuedSize of the pending lines, summed
    int writtenOfFirstLine = 0;                 // bytes of the first pending line already in the
                                                // file (a write that stopped inside it)
    std::int64_t droppedLines = 0;              // dropped since the last note of dropped lines

    JUCE_DECLARE_NON_COPYABLE (LogInfo)
};
