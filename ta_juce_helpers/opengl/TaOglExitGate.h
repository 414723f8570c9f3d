#pragma once

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include <juce_opengl/juce_opengl.h>

class TaOglComponent;

/** The drawing layer's step of the process's end (TaJuceProcessEnd::Step::drawing), and the
    GL driver's first use in the process. When the step returns, nothing of ours is inside the
    driver or goes into it again (its exit code runs later):
    - from the close on, no surface asks for a frame or attaches a context (isClosed), and a
      callback that begins draws nothing (Callback::skips);
    - the driver's first use under way is waited for, at most firstUseWaitMs: it begins no
      further step, and ends the one it is in (the driver's load or its first compile);
    - exit() on the render thread (from a frame): the thread cannot wait for itself; nothing
      more is done;
    - exit() on a thread that holds the lock of JUCE's X connection (TaOglXLockWatch: a host's X
      error handler, JUCE's ScopedXLock): every other thread's Xlib call on it waits for good,
      so nothing is detached (JUCE's detach would wait for the render thread); a callback under
      way is waited for, at most callbackWaitMs;
    - exit() on the message thread: every surface's context is detached there;
    - on another thread: that detach is posted to the message thread and waited for; a loop that
      has not begun it within loopBeginMs is taken as stopped (meanwhile a host's call on the
      message thread ends what it does in Xlib, before libX11's own end frees Xlib's locks);
    - where no detach happened, the render thread stops for good at the start or the end of its
      next callback: every context made is asked for a frame, and that is waited for, at most
      callbackWaitMs. A detach after that waits for good (the process still ends);
    - where no surface exists, JUCE's plug-in message thread's start-up under way (the host's
      first instance in the making: TaOglMessageThreadStart) is waited for, at most
      loopBeginMs, so that it has opened JUCE's X connection before libX11's own end frees
      Xlib's locks. Where the process end refused that thread's start, nothing comes: the wait
      takes the whole loopBeginMs (exit() within microseconds of the start).
    All of it within TaJuceProcessEnd::drawingStepMs after the first use's wait.

    The driver's first use (TaOglDriverWarmUp::runOn) runs on a detached thread of its own
    ("GL warm-up") as the first surface goes on a window, once per X server (one whose
    connection the server refused is made again for the next editor): the host's call that shows
    the editor does not wait for it, and surfaces attach their contexts once it has ended. It
    keeps the process end's handler the latest registration meanwhile and registers it again
    after it (TaJuceProcessEnd, point 4).

    Threads: surfaceMade, surfaceGoing, surfaceOnWindow, readyForContext and the context marks
    on the message thread; Callback on the render thread; isClosed and the reports on any
    thread. The gate's lock is a leaf: held, it takes only JUCE's render-thread request flags.
*/
class TaOglExitGate
{
public:
    /** The longest the close waits for the driver's first use under way (once per process), for
        callbacks under way or to come, and for the message loop to begin a detach. */
    static constexpr int firstUseWaitMs = 10000, callbackWaitMs = 500, loopBeginMs = 1500;

    /** A surface was made, or goes (its context detached by then). */
    static void surfaceMade (TaOglComponent& surface);
    static void surfaceGoing (TaOglComponent& surface);

    /** A surface was put on a window: the driver's first use begins when it is due (again
        after a refused connection, where the surface goes on its first window: a new editor). */
    static void surfaceOnWindow (TaOglComponent& surface);

    /** Whether a surface on a window may attach its context now (at a blank of its window). */
    enum class Readiness
    {
        notYet,     // the driver's first use is under way: ask again at a later blank
        ready,      // attach (inside a TaJuceProcessEnd::ThreadStart: JUCE's render thread may start)
        unavailable,// the driver's first use found no OpenGL for surfaces (getOpenGLAvailability)
        never       // the process ends
    };
    static Readiness readyForContext();

    /** What the driver's last first use found (available before any). */
    static TaOglDriverWarmUp::Availability getOpenGLAvailability() noexcept;

    /** A surface attaches its context; its context goes (`ours`: our detach, else JUCE's own as
        the surface is hidden or sized to nothing); our detach has ended. */
    static void contextAttaching (TaOglComponent& surface);
    static void contextGoing (TaOglComponent& surface, bool ours);
    static void contextGone (TaOglComponent& surface);

    /** True once the process has begun to end: no frame is to be asked for. */
    static bool isClosed() noexcept;

    /** What the close did (all zero while the gate is open). */
    struct ExitReport
    {
        int surfaces = 0;                   // surfaces there were
        int askedForFrames = 0;             // contexts asked for a frame so that the render thread stops
        bool renderThreadStopped = false;   // the render thread stopped for good
    };
    static ExitReport getExitReport() noexcept;

    /** Made first thing in a surface callback on the render thread (renderOpenGL,
        newOpenGLContextCreated). Once the gate is closed the callback draws nothing (skips),
        or, when the render thread is to stop, its construction or destruction does not return. */
    class Callback
    {
    public:
        Callback (TaOglComponent& surface, bool contextMade = false);
        ~Callback();

        /** The gate is closed: draw nothing, return at once. */
        bool skips() const noexcept     { return m_skips; }

    private:
        bool m_skips = false;
        JUCE_DECLARE_NON_COPYABLE (Callback)
    };
};
