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

/** startDetachedProcess, and the program's end is watched for 'watchMilliseconds' after its
    start by a process of its own, which nothing of ours waits for either: the short-lived child
    starts the watcher and ends at once, the watcher starts the program, waits for its end at
    most that long and ends (no thread of ours, no child of ours after the call, so a host that
    reaps every child with waitpid (-1) or ignores SIGCHLD changes nothing). The program
    inherits SIGCHLD at its default action.

    'endReport' receives the read end of a pipe (non-blocking, close-on-exec; the caller owns
    it, see ta::DetachedProcessEnd) that delivers the program's wait status (one int) when it
    ended within the time, and closes without one when it still ran then (or its end could not
    be seen). -1 when the program was not started. Any thread. */
bool startDetachedProcess (const juce::StringArray& arguments, int watchMilliseconds, int& endReport);
} // namespace ta
