/*
 * Opens web addresses and local files with xdg-open, started as a detached process so that nothing
 * here waits for the browser or viewer. Each entry point first checks its input: an http or https
 * address with only URI characters and something after the scheme, or an absolute path to an
 * existing regular file. Otherwise it logs a warning and returns false. Two function-local hooks
 * let tests take over: one receives each valid web address instead of opening it, the other
 * receives each argument list instead of starting a program.
 */
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/platform/TaJuceDetachedProcess.h"
#include "ta_juce_helpers/platform/TaJuceDetachedProcessEnd.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace
{
// The test seams.
std::function<void (const juce::String&)>& testOpener()
{
    // Built on first use, so it exists before any caller reaches it; it stays empty until a test
    // sets it.
    static std::function<void (const juce::String&)> opener;
    return opener;
}

std::function<bool (const juce::StringArray&)>& testStarter()
{
    static std::function<bool (const juce::StringArray&)> starter;
    return starter;
}
}

bool ta::isOpenableWebAddress (const juce::String& address)
{
    if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
        return false;

    return ta::hasOnlyUriCharacters (address) && address.fromFirstOccurrenceOf ("://", false, false).isNotEmpty();
}

bool ta::openWebAddress (const juce::String& address, std::unique_ptr<DetachedProcessEnd>* end)
{
    if (! isOpenableWebAddress (address))
    {
        juce::Logger::writeToLog ("WARNING: not opened, not a web address: " + ta::quotedAddressForLog (address));
        return false;
    }

    // A set web opener replaces xdg-open for web addresses only and always counts as success;
    // documents still go through startDetachedProgram.
    if (auto& opener = testOpener())
    {
        opener (address);
        return true;
    }

    return startDetachedProgram ({ "xdg-open", address }, end);
}

bool ta::isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    // A relative path is rejected before stat is called. stat follows symbolic links, so a link to
    // a regular file also passes.
    return juce::File::isAbsolutePath (path) && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool ta::openDocumentFile (const juce::File& file, std::unique_ptr<DetachedProcessEnd>* end)
{
    if (! isRegularFile (file))
    {
        // The logged path is cut to 300 characters, with control characters escaped.
        juce::Logger::writeToLog ("WARNING: not opened, not an existing file: " + ta::escapeControlCharacters (file.getFullPathName().substring (0, 300)).quoted());
        return false;
    }
    return startDetachedProgram ({ "xdg-open", file.getFullPathName() }, end);
}

bool ta::startDetachedProgram (const juce::StringArray& argv, std::unique_ptr<DetachedProcessEnd>* end)
{
    // An empty list or empty program name is refused before any test starter sees it.
    if (argv.isEmpty() || argv[0].isEmpty())
        return false;

    if (auto& starter = testStarter())
        return starter (argv);

    // The browser or viewer may stay open for hours, longer than the plug-in is loaded:
    // nothing of ours waits for it (a watch is a process of its own, bounded in time).
    int report = -1;
    // With an end pointer, the watched start is used, bounded by openerWatchMilliseconds, and its
    // report value is handed to the DetachedProcessEnd below. errno is read straight after the
    // failed start.
    if (! (end != nullptr ? startDetachedProcess (argv, openerWatchMilliseconds, report) : startDetachedProcess (argv)))
    {
        juce::Logger::writeToLog ("WARNING: " + argv[0] + " could not be started: " + juce::String (std::strerror (errno)));
        return false;
    }
    // *end is written only on success; after a failure it is left untouched.
    if (end != nullptr)
        *end = std::make_unique<DetachedProcessEnd> (report);
    return true;
}

void ta::setWebOpenerForTesting (std::function<void (const juce::String&)> opener)
{
    // Passing an empty function turns the hook off, so real opening resumes.
    testOpener() = std::move (opener);
}

void ta::setProgramStarterForTesting (std::function<bool (const juce::StringArray&)> starter)
{
    testStarter() = std::move (starter);
}
