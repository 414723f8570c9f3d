#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace ta
{
class DetachedProcessEnd;

/** How long after its start an opener's end is watched for a failure, when its caller asks
    for it: xdg-open hands the file or address to the viewer and ends at once, and one that
    finds none (exit status 3 on a machine without a desktop) ends as quickly. */
inline constexpr int openerWatchMilliseconds = 2000;

/** Opens a web address in the user's browser without a shell: "xdg-open" started with an
    argument vector so that nothing of ours waits for it (startDetachedProcess). Only http://
    and https:// addresses made of the characters a URI may hold as they are
    (ta::hasOnlyUriCharacters: no blank, control character, line separator or other character
    outside ASCII) are opened; anything else is refused with a WARNING line (which shows the
    address as ta::quotedAddressForLog shows it, without what may be a secret). True when the
    opener was started (or handed to the test opener); a WARNING line when it could not be.
    With 'end', the opener's end is watched for openerWatchMilliseconds and 'end' receives
    the watch (none from the test opener). */
bool openWebAddress (const juce::String& address, std::unique_ptr<DetachedProcessEnd>* end = nullptr);

/** True for an address that openWebAddress accepts. */
bool isOpenableWebAddress (const juce::String& address);

/** Opens a document in the user's viewer the same way ("xdg-open" with the absolute path as
    its one argument). Only an existing regular file (a link to one counts) is opened; anything
    else is refused with a WARNING line. True when the opener was started; 'end' as above. */
bool openDocumentFile (const juce::File& file, std::unique_ptr<DetachedProcessEnd>* end = nullptr);

/** True for a path that names an existing regular file. */
bool isRegularFile (const juce::File& file);

/** Starts a program with an argument vector (argv[0] is looked up in PATH; no shell reads any
    of it) so that nothing of ours waits for it (startDetachedProcess). False, with a WARNING
    line, when it could not be started. With 'end', its end is watched for
    openerWatchMilliseconds and 'end' receives the watch (none from the test starter). */
bool startDetachedProgram (const juce::StringArray& argv, std::unique_ptr<DetachedProcessEnd>* end = nullptr);

/** Tests receive the address instead of a browser (empty function: the real opener). Message
    thread. */
void setWebOpenerForTesting (std::function<void (const juce::String&)> opener);

/** Tests receive the argument vectors of startDetachedProgram instead of a started program
    (empty function: programs are started). Message thread. */
void setProgramStarterForTesting (std::function<bool (const juce::StringArray&)> starter);
} // namespace ta
