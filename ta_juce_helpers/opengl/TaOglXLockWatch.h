#pragma once

/** Whether the calling thread holds Xlib's lock of JUCE's X connection (Linux, X11).

    A process may end (exit()) on a thread that holds that lock: a host's X error handler that
    ends the process (Xlib's own default handler does, and a GTK host's) runs with the lock of
    the connection whose error it reports, and so does code inside JUCE's ScopedXLock (a crash
    handler called there). Every other thread's Xlib call on that connection then waits for
    good: JUCE's render thread in its frame code, and JUCE's detach of a context, which waits
    for that thread. The exit gate asks this before it waits for either.

    It knows two holders:
    - JUCE's own lock (XWindowSystemUtilities::ScopedXLock), counted per thread through JUCE's
      loaded XLockDisplay and XUnlockDisplay, which install() wraps;
    - Xlib's call of the process's error handler for an error of JUCE's connection: Xlib lists
      the threads inside such a call on the connection (libX11 1.7 and later; an older libX11
      is not asked). The guard on that connection (TaJuceXErrorGuard) lets only a failed
      shared-memory attach through to that handler.

    Threads: install on the message thread once JUCE's window system exists (again after it was
    made anew); isHeldByThisThread on any thread, also while the process ends: it calls nothing
    of the dynamic loader's, whose lock a library's load holds meanwhile (the GL driver's, in its
    first use: seconds on a loaded machine).
*/
class TaOglXLockWatch
{
public:
    /** Wraps JUCE's XLockDisplay and XUnlockDisplay with the counting ones, if not done yet
        for JUCE's current Xlib functions. Nothing without JUCE's window system. */
    static void install();

    /** True when the calling thread holds the lock of JUCE's X connection, as far as known. */
    static bool isHeldByThisThread() noexcept;

    /** The number of times the calling thread has taken JUCE's X lock through JUCE (tests). */
    static int getJuceLockDepth() noexcept;
};
