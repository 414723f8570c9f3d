#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ta
{
/** Opens a web address in the user's browser without a shell: "xdg-open" started with an
    argument vector so that nothing of ours waits for it (startDetachedProcess). Only http://
    and https:// addresses without white space or control characters are opened; anything else
    is refused with a WARNING line. True when the opener was started (or handed to the test
    opener); a WARNING line when it could not be. */
bool openWebAddress (const juce::String& address);

/** True for an address that openWebAddress accepts. */
bool isOpenableWebAddress (const juce::String& address);

/** Tests receive the address instead of a browser (empty function: the real opener). Message
    thread. */
void setWebOpenerForTesting (std::function<void (const juce::String&)> opener);
} // namespace ta
