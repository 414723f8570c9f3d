#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"

#include "ta_juce_helpers/platform/TaJuceDetachedProcess.h"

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

    // The browser may stay open for hours, longer than the plug-in is loaded: nothing of ours
    // waits for it.
    if (! startDetachedProcess ({ "xdg-open", address }))
    {
        juce::Logger::writeToLog ("WARNING: xdg-open could not be started for a web address");
        return false;
    }

    return true;
}

void ta::setWebOpenerForTesting (std::function<void (const juce::String&)> opener)
{
    testOpener() = std::move (opener);
}
