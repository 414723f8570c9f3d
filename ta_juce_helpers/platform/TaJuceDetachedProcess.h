#pragma once

#include <juce_core/juce_core.h>

namespace ta
{
/** Starts a program with an argument vector (no shell: every argument reaches it as given) so
    that nothing of ours waits for it or outlives the call: a short-lived child starts the
    program and ends at once, and is reaped before this returns; the program itself is adopted
    by the system, which reaps it whenever it ends. No thread is started, so a library that
    started a program may be unloaded while the program runs (a browser that stays open).
    The program inherits standard input, output and error and no other descriptor of the
    caller's process (whose sockets, pipes and files it would otherwise keep open as long as
    it runs), whether or not they were opened with close-on-exec.

    arguments[0] names the program: a path, or a name looked up on the search path ($PATH).
    True when the program was started; false when it was not found or could not be run
    (errno says why). Any thread. */
bool startDetachedProcess (const juce::StringArray& arguments);
} // namespace ta
