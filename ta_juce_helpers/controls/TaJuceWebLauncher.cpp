#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace
{
std::function<void (const juce::String&)>& testOpener()
{
    static std::function<void (const juce::String&)> opener;
    return opener;
}
}

bool ta::isOpenableWebAddress (const juce::String& address)
{
    if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= 32 || c == 127)
            return false;
    }
    return address.fromFirstOccurrenceOf ("://", false, false).isNotEmpty();
}

bool ta::openWebAddress (const juce::String& address)
{
    if (! isOpenableWebAddress (address))
    {
        juce::Logger::writeToLog ("WARNING: not opened, not a web address: " + address.substring (0, 200).quoted());
        return false;
    }

    if (auto& opener = testOpener())
    {
        opener (address);
        return true;
    }

    const std::string url = address.toStdString();
    std::thread ([url]
    {
        std::string program = "xdg-open";
        char* argv[] = { program.data(), const_cast<char*> (url.c_str()), nullptr };
        pid_t pid = 0;
        if (posix_spawnp (&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0)
            waitpid (pid, nullptr, 0);
        else
            juce::Logger::writeToLog ("WARNING: xdg-open could not be started for a web address");
    }).detach();
    return true;
}

void ta::setWebOpenerForTesting (std::function<void (const juce::String&)> opener)
{
    testOpener() = std::move (opener);
}
