#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ta
{
/** Opens a web address in the user's browser without a shell: "xdg-open" started with an
    argument vector so that nothing of ours waits for it (startDetachedProcess). Only http://
    and https:// addresses made of the characters a URI may hold as they are
    (ta::hasOnlyUriCharacters: no blank, control character, line separator or other character
    outside ASCII) are opened; anything else is refused with a WARNING line. True when the
    opener was started (or handed to the test opener); a WARNING line when it could not be. */
bool openWebAddress (const juce::String& address);

/** True for an address that openWebAddress accepts. */
bool isOpenableWebAddress (const juce::String& address);

/** Opens a document in the user's viewer the same way ("xdg-open" with the absolute path as
    its one argument). Only an existing regular file (a link to one counts) is opened; anything
    else is refused with a WARNING line. True when the opener was started. */
bool openDocumentFile (const juce::File& file);

/** True for a path that names an existing regular file. */
bool isRegularFile (const juce::File& file);

/** Starts a program with an argument vector (argv[0] is looked up in PATH; no shell reads any
    of it) so that nothing of ours waits for it (startDetachedProcess). False, with a WARNING
    line, when it could not be started. */
bool startDetachedProgram (const juce::StringArray& argv);

/** Tests receive the address instead of a browser (empty function: the real opener). Message
    thread. */
void setWebOpenerForTesting (std::function<void (const juce::String&)> opener);

/** Tests receive the argument vectors of startDetachedProgram instead of a started program
    (empty function: programs are started). Message thread. */
void setProgramStarterForTesting (std::function<bool (const juce::StringArray&)> starter);
} // namespace ta
