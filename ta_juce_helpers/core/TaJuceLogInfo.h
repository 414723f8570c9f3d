#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/core/TaSpinLock.h"

#include <cstdint>

/** One log file registered with the logging thread (TaJuceLogThread), shared by every
    TaJuceLogger that opened the same name.

    name, handle and filePath never change. useCount and maxFileSize are guarded by the
    thread's list lock; pending, headerPending and status by the log's own lock.
*/
class LogInfo : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LogInfo>;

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

    const juce::String name;                    // key under which openLog finds the log
    const int handle;                           // process-wide, only grows
    int useCount = 1;                           // loggers that opened it and did not close it
    std::int64_t maxFileSize = 104857600;       // stored per log; not enforced by the writer

    TaSpinLock lock;
    juce::StringArray pending;                  // lines waiting to be written
    bool status = true;                         // result of the last write
    const juce::String filePath;                // the file written
    bool headerPending = false;                 // the first pending line is a header line

    JUCE_DECLARE_NON_COPYABLE (LogInfo)
};
