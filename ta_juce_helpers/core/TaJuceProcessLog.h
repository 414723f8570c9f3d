#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The process-wide log "TaLog.log" that every processor of the loaded plug-in file shares,
    and the per-instance support log.

    The first user opens the log (its banner goes in once per process, even when the log is
    closed and opened again), every user makes it JUCE's current logger, and the last one
    closes it and clears JUCE's current logger. Users come and go on any thread; one lock
    guards the count and the log.
*/
class TaJuceProcessLog
{
public:
    /** One processor's use of the log, from construction to destruction. */
    class User
    {
    public:
        /** 'pluginTypeText' ("VST3", ...) goes into the banner. */
        explicit User (const juce::String& pluginTypeText);
        ~User();

    private:
        JUCE_DECLARE_NON_COPYABLE (User)
    };

    /** The process-wide log, or null while nobody uses it. */
    static juce::FileLogger* getLogger();

    /** The support log of one instance: "TaSupportLog.log" in the user's documents folder
        under "TARVO Audio" and the product name (the folder is created). */
    static std::unique_ptr<juce::FileLogger> createSupportLog();

private:
    TaJuceProcessLog() = delete;
};
