#pragma once

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include <juce_opengl/juce_opengl.h>

class TaOglComponent;

/** The drawing layer's part of the process's end (TaJuceProcessEnd::Step::drawing), and the
    GL driver's first use in the process.

    The GL driver's exit code (Mesa's, LLVM's) runs after the process end's handler, which is
    registered again after the driver's first use. By the time the handler returns, nothing of
    ours is inside the driver or goes into it again:
    - from then on no surface asks for a frame or attaches a context (isClosed), and a callback
      that begins draws nothing (Callback::skips);
    - the driver's first use under way ("GL warm-up") is waited for, at most firstUseWaitMs: it
      leaves out what it has not begun, and ends with its step in the driver (the driver's load,
      or its first compile: seconds on a loaded machine);
    - exit() on the render thread (from a frame, a job JUCE runs there): the thread cannot wait
      for itself; nothing more is done there;
    - exit() on a thread that holds the lock of JUCE's X connection (TaOglXLockWatch: a host's
      X error handler called by Xlib, JUCE's ScopedXLock): every other thread's Xlib call on it
      waits for good, JUCE's render thread's too. Nothing is detached (JUCE's detach would wait
      for that thread); a callback under way is waited for, at most callbackWaitMs;
    - exit() on the message thread: every surface's context is detached there (JUCE's detach
      waits for a frame under way);
    - on another thread: that detach is posted to the message thread and waited for; a loop that
      has not begun it within loopBeginMs is taken as stopped. Meanwhile a host's call on the
      message thread (an editor's open) ends first: what it does in Xlib must be over before
      libX11's own end frees Xlib's locks, after every exit handler;
    - where the detach did not happen, the render thread stops for good at the start or the end
      of its next surface callback (never returning into JUCE's frame code): every context made
      is asked for a frame, so that an idle thread comes to one, and that is waited for, at most
      callbackWaitMs.
    All of it within TaJuceProcessEnd::drawingStepMs after that wait. A detached surface leaves JUCE nothing to
    stop: a host's clean-up that closes the editors afterwards returns. A stopped render thread
    holds JUCE's render lock: a detach after that waits for good (the process still ends).

    The driver's first use runs on a thread of its own ("GL warm-up", detached: no close waits
    for it) and an X connection of its own (TaOglDriverWarmUp::runOn), as the first surface is
    put on a window: the host's call that shows the editor does not wait for it, and surfaces
    attach their contexts only once it has ended. Meanwhile the process end's handler is kept the
    latest registration (TaJuceProcessEnd::KeptLatest); after it, it is registered again, and the
    driver stays loaded for good: the driver's exit code registered during that use runs after
    the handler, and nothing of the driver is loaded or registered anew later (what JUCE's frames
    do with the loaded driver registers nothing). It is made once per X server; one whose
    connection the server refused is made again for the next editor.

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

    /** A surface was put on a window: the driver's first use begins when it is due. */
    static void surfaceOnWindow();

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
    /** The driver's first use is under way. */
    static bool isWarmUpRunning();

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
        bool onRenderThread = false;        // exit() on JUCE's render thread
        bool heldXLock = false;             // exit() on a thread holding JUCE's X lock
        bool waitedForFirstUse = false;     // the driver's first use was under way
        bool detached = false;              // every surface was detached on the message thread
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
