#pragma once

/** JUCE's plug-in message thread on its way to JUCE's X connection (Linux, X11).

    In a plug-in (JUCE's plug-in client linked into the same file as this library: a VST3 or
    VST2 entry point is there), the host's call that makes the first instance starts JUCE's
    plug-in message thread and waits while that thread makes JUCE's window system, which opens
    JUCE's X connection. A process that ends meanwhile (exit() on another thread) runs libX11's
    own end after every exit handler, which frees Xlib's global locks: the connection's opening
    would then fault. The exit gate's drawing step waits for the start-up here (at most
    TaOglExitGate::loopBeginMs).

    The start-up is under way while JUCE's message manager exists and its window system does
    not: from the host's call's first step (JUCE's initialisation, then the thread's start) until
    the window system is made, connection or not (the same again after every instance had gone
    and JUCE was shut down). Elsewhere (programs and tests, where the message thread is the
    program's own and the window system comes when a window is first asked for) it is never
    under way.

    Threads: any, also while the process ends. Takes no lock.
*/
class TaOglMessageThreadStart
{
public:
    /** True while the start-up above is under way. */
    static bool isUnderWay() noexcept;

    /** Waits until no start-up is under way, at most timeoutMs. */
    static void waitUntilOver (int timeoutMs);
};
