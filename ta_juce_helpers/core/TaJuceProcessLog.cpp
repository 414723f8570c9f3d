#include "ta_juce_helpers/core/TaJuceProcessLog.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/core/TaJuceBuildPlatform.h"

namespace
{
juce::CriticalSection& loggerLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Guarded by loggerLock.
int loggerUsers = 0;
bool bannerWritten = false;
std::unique_ptr<juce::FileLogger> processWideLogger;
} // namespace

TaJuceProcessLog::User::User (const juce::String& pluginTypeText)
{
    const juce::ScopedLock sl (loggerLock());

    if (loggerUsers++ == 0)
    {
        const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
        const auto banner = getProductName() + " v" + getProductVersion() + " " + pluginTypeText
                          + " " + ta::getBuildPlatformText()
                          + ", host = '" + ta::escapeControlCharacters (host) + "'"
                          + ", user = '" + ta::escapeControlCharacters (juce::SystemStats::getComputerName()) + "'"
                          + ", built " + __DATE__ + " @ " + __TIME__;

        // The banner goes into the log once per process, even when the last processor
        // closed the log and a new one opens it again.
        if (processWideLogger == nullptr)
            processWideLogger.reset (juce::FileLogger::createDefaultAppLogger ("TARVO Audio", "TaLog.log",
                                                                               bannerWritten ? juce::String() : banner));
        bannerWritten = true;
    }

    // JUCE's current logger is a plain pointer that other processors' threads read while
    // they log: write it only when it really changes.
    if (juce::Logger::getCurrentLogger() != processWideLogger.get())
        juce::Logger::setCurrentLogger (processWideLogger.get());
}

TaJuceProcessLog::User::~User()
{
    const juce::ScopedLock sl (loggerLock());

    if (--loggerUsers == 0)
    {
        juce::Logger::setCurrentLogger (nullptr);
        processWideLogger.reset();
    }
}

juce::FileLogger* TaJuceProcessLog::getLogger()
{
    const juce::ScopedLock sl (loggerLock());
    return processWideLogger.get();
}

std::unique_ptr<juce::FileLogger> TaJuceProcessLog::createSupportLog()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("TARVO Audio")
                            .getChildFile (getProductName());
    folder.createDirectory();
    return std::make_unique<juce::FileLogger> (folder.getChildFile ("TaSupportLog.log"), "TaSupportLog");
}
