#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The process-wide log "TaLog.log" that every processor of the loaded plug-in file shares,
    and the per-instance support log.

    The first user opens the log (its banner goes in once per process, even when the log is
    closed and opened again) and the last one closes it. From the first user on, JUCE's current
    logger is an object of this class's that lives as long as the process: threads that outlive
    every processor (the update check's fetch, the checksum, ...) may write to it at any time,
    also while the process exits. Under the log's lock it writes each line to the log while the
    log is open, and to the debugger output otherwise (as JUCE does without a logger). Users
    come and go on any thread; that one lock guards the count and the log.
*/
class TaJuceProcessLog
{
public:
    /** One processor's use of the log, from construction to destruction. */
    class User
    {
    public:
        /** 'pluginTypeText' ("VST3", ...) goes into the banner. Makes the process's logger
            JUCE's current logger when another one is. */
        explicit User (const juce::String& pluginTypeText);

        /** The last user closes the log; JUCE's current logger stays as it is. */
        ~User();

    private:
        JUCE_DECLARE_NON_COPYABLE (User)
    };

    /** The file of the process-wide log, or File() while nobody uses it. */
    static juce::File getLogFile();

    /** The support log of one instance: "TaSupportLog.log" in the user's documents folder
        under "TARVO Audio" and the product name (the folder is created). */
    static std::unique_ptr<juce::FileLogger> createSupportLog();

private:
    TaJuceProcessLog() = delete;
};
