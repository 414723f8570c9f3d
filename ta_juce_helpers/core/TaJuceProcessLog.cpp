#include "ta_juce_helpers/core/TaJuceProcessLog.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/core/TaJuceBuildPlatform.h"

namespace
{
/** JUCE's current logger from the first user on: writes each line, under the log's lock, to the
    process-wide log while it is open and to the debugger output otherwise. */
class ProcessWideLog : public juce::Logger
{
public:
    juce::CriticalSection lock;

    // Guarded by lock.
    int users = 0;
    bool bannerWritten = false;
    std::unique_ptr<juce::FileLogger> file;

protected:
    void logMessage (const juce::String& message) override
    {
        {
            const juce::ScopedLock sl (lock);

            if (file != nullptr)
            {
                file->logMessage (message);
                return;
            }
        }

        juce::Logger::outputDebugString (message);
    }
};

/** Made on first use; any thread may write to it, also as the process ends. */
ProcessWideLog& processWideLog()
{
    static ProcessWideLog log;
    return log;
}
} // namespace

TaJuceProcessLog::User::User (const juce::String& pluginTypeText)
{
    auto& log = processWideLog();
    const juce::ScopedLock sl (log.lock);

    if (log.users++ == 0)
    {
        const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
        const auto banner = getProductName() + " v" + getProductVersion() + " " + pluginTypeText
                          + " " + ta::getBuildPlatformText()
                          + ", host = '" + ta::escapeControlCharacters (host) + "'"
                          + ", user = '" + ta::escapeControlCharacters (juce::SystemStats::getComputerName()) + "'"
                          + ", built " + __DATE__ + " @ " + __TIME__;

        // The banner goes into the log once per process, even when the last processor
        // closed the log and a new one opens it again.
        if (log.file == nullptr)
            log.file.reset (juce::FileLogger::createDefaultAppLogger ("TARVO Audio", "TaLog.log",
                                                                      log.bannerWritten ? juce::String() : banner));
        log.bannerWritten = true;
    }

    // JUCE's current logger is a plain pointer that other threads read while they log: it is
    // written when the first user comes (and again only after a test put another logger there).
    if (juce::Logger::getCurrentLogger() != &log)
        juce::Logger::setCurrentLogger (&log);
}

TaJuceProcessLog::User::~User()
{
    auto& log = processWideLog();
    const juce::ScopedLock sl (log.lock);

    // No thread is inside the file logger now, and none reaches it any more.
    if (--log.users == 0)
        log.file.reset();
}

juce::File TaJuceProcessLog::getLogFile()
{
    auto& log = processWideLog();
    const juce::ScopedLock sl (log.lock);
    return log.file != nullptr ? log.file->getLogFile() : juce::File();
}

std::unique_ptr<juce::FileLogger> TaJuceProcessLog::createSupportLog()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("TARVO Audio")
                            .getChildFile (getProductName());
    folder.createDirectory();
    return std::make_unique<juce::FileLogger> (folder.getChildFile ("TaSupportLog.log"), "TaSupportLog");
}
