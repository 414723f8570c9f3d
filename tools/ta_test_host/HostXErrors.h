#pragma once

// The X errors that reach the host process's handler, counted where a GTK host would end.

namespace tahost
{

/** Xlib has one error handler per process, and a host owns it: a GTK host (Ardour) ends the
    process at the first X error it did not ask for, from whichever connection it came (its
    own, or a plug-in's: the plug-in's copy of JUCE, the GL driver under it). The test host
    stands in for that: every error that reaches its handler is printed and counted, and a run
    with any fails (tools/ta_test_host/Main.cpp). The host's own traps (XDisplay) put it back
    after them. */
class HostXErrors
{
public:
    /** Puts the handler in place: after JUCE's window system is made, which installs the
        standalone application's own handler then. Message thread, once. */
    static void install();

    /** The errors that reached the handler so far. */
    static int count();
};

} // namespace tahost
