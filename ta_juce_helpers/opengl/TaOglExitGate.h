#pragma once

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include <juce_opengl/juce_opengl.h>

class TaOglComponent;

/** Keeps JUCE's render thread, and JUCE's detach of a surface, out of what exit() tears down.

    A process may end with editors open: a host calls exit() from a quit or crash handler
    without closing them, on its main thread, on another thread while its loop runs on, from a
    frame, from its X error handler, or while it is opening an editor. exit() runs the calling
    thread's thread_local destructors, then the exit handlers and static destructors in the
    reverse order of their registration (the GL driver's, LLVM's, JUCE's and juce_opengl's among
    them), while JUCE's shared render thread goes on drawing: a frame then reads juce_opengl's
    record of the thread's current context and the driver's state after they were freed. JUCE's
    own detach of a context (an editor closed, hidden or taken off its window) makes the context
    current on the detaching thread and reads the same.

    The gate closes when the process ends, before any of that is torn down:
    - exit() on the process's main thread closes it first of all, from a thread_local object of
      that thread (armed by the first surface made there), whatever was registered when;
    - the exit handler (std::atexit) is registered again after everything that may have
      registered exit code since: as a surface is made (the host's call that opens an editor,
      JUCE's static objects that call and the frames use made first), as a surface is put on a
      window, after the driver's first use has loaded the driver and again after that use
      (TaOglDriverWarmUp, on a thread of its own whenever the driver may be new to the process:
      the first time, or the driver unloaded since: every surface gone, JUCE's display closed:
      TaOglLoadedDriver), and after each new context's first
      frame. The surface attaches its context only at a blank of its window after the driver's
      first use has ended. A handler registered more than once runs once; the later runs return
      at once.

    Closing the gate ends the drawing for good, and detaches every surface's context while
    nothing is torn down yet, so that JUCE's render thread has nothing left to draw and a later
    close, hide or delete of an editor finds nothing of JUCE's to stop:
    - from then on surfaces ask for no frames (isClosed); a callback that begins draws nothing
      and returns at once (Callback::skips);
    - exit() on the render thread (from a frame, from a job JUCE runs there, from an X error
      handler called in JUCE's GLX calls): the thread cannot wait for itself, and JUCE's detach
      on another thread would wait for it. The render thread stops at its next callback; the
      handler returns at once;
    - exit() on a thread that holds the lock of JUCE's X connection (TaOglXLockWatch: a host's
      X error handler, which Xlib calls holding it; JUCE's ScopedXLock): no other thread's Xlib
      call on that connection returns any more, and JUCE's detach waits for the render thread.
      Nothing is detached; the render thread stops at its next callback, and a callback under
      way, and the driver's first use, are waited for at most maxWaitMs;
    - otherwise the driver's first use, a host's call that opens an editor (until the message
      loop runs again) and a host's calls under way on other threads (TaJuceHostCall: an editor
      made on a host's thread that is not the message thread) are waited for first, unless they
      run on the calling thread: what they use goes only after them. The call
      is given maxWaitMs, and more while the message thread or the main thread is at work (its
      CPU time grows: an open that a loaded machine makes slow, as opposed to a thread that
      waits), up to atWorkWaitMs; the builds and the driver's first use are given workWaitMs,
      and more while their threads are at work, up to atWorkWaitMs;
    - on the message thread (exit() there): the callbacks under way end, at most maxWaitMs,
      and every surface is detached (TaOglComponent::detachForProcessEnd) there and then;
    - on another thread: the detach is posted to the message thread and waited for; the loop
      is taken as running while its windows' blanks come (loopTicked), at most loopQuietMs
      apart, for maxWaitMs; a detach under way is waited for as the driver's first use is.
    When the message thread did not take the detach (its loop stopped or blocked at exit()),
    or a callback did not end in time, the render thread stops for good instead: at the start
    or the end of a surface callback (renderOpenGL,
    newOpenGLContextCreated), never returning into JUCE's frame code; the handler asks the
    attached contexts for a frame so that an idle thread comes to one, and waits for that at
    most maxWaitMs. The stopped thread holds JUCE's render-thread lock: a detach after that
    waits for good (the process still ends). The gate's waits, all together, end within twice
    maxWaitMs after the host's call and the driver's first use (if any) have ended, within
    workWaitMs plus twice maxWaitMs when nothing of that is seen at work, and within atWorkWaitMs
    plus twice maxWaitMs in any case.

    The handler touches a surface's context only on the message thread, or, in that last case,
    one whose context was made and that no detach (JUCE's or ours) has begun to take away.

    Other copies of the framework in the process (a host that loads both formats): each has a
    gate of its own, whose handler exit() would run only after this one's waits. The first copy
    whose exit order runs tells the others (TaJuceProcessEndPeers); each then closes its gate on
    a thread of its own beside it, when the ending thread is an ordinary one for it (closing on
    another thread is the same), and its own handler, later, waits for that close to end (at most
    atWorkWaitMs plus three times maxWaitMs). Where the ending thread is its render thread, its
    driver's first use, inside its callbacks or a host's call, holding its JUCE's X lock, or its
    message thread, the close is left to its own handler, on the ending thread.

    Threads: surfaceMade, surfaceGoing, surfaceOnWindow, readyForContext, the detach marks and
    loopTicked on the message thread; Callback on the render thread (any thread in tests that
    draw without a context); isClosed on any thread. The gate's lock is a leaf: held, it takes
    only JUCE's render-thread request flags (the last case's frame requests). The driver's first
    use runs on a detached thread of its own ("GL warm-up") and an X connection of its own: no
    close waits for it, it holds this library loaded until it has left its code
    (TaJuceLibraryHold), and what it found is noted on the message thread at the next blank. One
    whose connection the server refused is made again when the next editor is shown.
    The close that another copy's end begins runs on a thread of its own (only as the process
    ends).
*/
class TaOglExitGate
{
public:
    /** How long the gate waits, at most, for callbacks to end, for a detach under way, and
        for a stopping render thread. */
    static constexpr int maxWaitMs = 1000;
    /** With exit() on another thread: the message loop is taken as stopped once its windows'
        blanks have paused this long (and the detach it was asked for has not begun). */
    static constexpr int loopQuietMs = 300;
    /** How long the gate waits, at most, for work that goes on by itself and only ends: the
        driver's first use under way (it leaves its frame out once the process ends), and our
        detach under way on the message thread (JUCE's detach waits for a frame or a context's
        set-up in progress). A few tens of milliseconds on a quiet machine; a loaded one may
        make it seconds. */
    static constexpr int workWaitMs = 5000;
    /** How long the gate waits, at most, for such work, or a host's call, whose thread is seen
        at work (its CPU time grows: TaJuceThreadsAtWork, TaJuceWorkWait): a loaded machine may make an editor's
        first open take longer than workWaitMs, and what it uses must outlive it. A thread that
        waits is not given this. */
    static constexpr int atWorkWaitMs = 20000;
    /** While the driver's first use runs: how often its exit handler is registered again, in
        microseconds (LLVM and the driver make static objects deep inside its calls, which
        exit() would destroy first; TaJuceExitOrder keeps one registration however often). */
    static constexpr int warmUpRegisterUs = 250;

    /** A surface was made (message thread). */
    static void surfaceMade (TaOglComponent& surface);
    /** A surface goes (message thread, from its destructor, after its detach). It waits for
        nothing: a driver's first use under way ends by itself (or is waited for at exit). */
    static void surfaceGoing (TaOglComponent& surface);

    /** A surface was put on a window (message thread, inside the host's call that shows the
        editor): the driver's first use begins on its own thread when it may be new to the
        process; the host's call does not wait for it. */
    static void surfaceOnWindow();

    /** Whether a surface on a window may attach its context now (message thread, at a blank). */
    enum class Readiness
    {
        notYet,     // the driver's first use is under way: ask again at a later blank
        ready,      // attach
        unavailable,// the driver's first use found no OpenGL for surfaces (getOpenGLAvailability)
        never       // the process ends: nothing is to be attached
    };
    static Readiness readyForContext();

    /** The driver's first use is under way (any thread). */
    static bool isWarmUpRunning();
    /** Waits until no driver's first use is under way, at most timeoutMs; true when none is. */
    static bool waitForWarmUp (int timeoutMs);

    /** What the driver's last first use found (available before any). Any thread. */
    static TaOglDriverWarmUp::Availability getOpenGLAvailability() noexcept;

    /** A surface's context is about to go: our detach, or JUCE's own (the surface hidden,
        taken off its window or sized to nothing). The handler leaves it alone until its next
        context is made; during our detach (`ours`) the handler's last case waits for its end. */
    static void contextGoing (TaOglComponent& surface, bool ours);
    /** Our detach has ended. */
    static void contextGone (TaOglComponent& surface);
    /** A surface attaches its context (message thread): the render thread sets it up, and comes
        to the surface's first callback once it has. */
    static void contextAttaching (TaOglComponent& surface);

    /** A blank of a surface's window (message thread): the loop runs. */
    static void loopTicked() noexcept;

    /** True once the process has begun to end: no frame is to be asked for. Any thread. */
    static bool isClosed() noexcept;

    /** What the gate did as the process began to end (all zero while it is open). */
    struct ExitReport
    {
        int surfaces = 0;                   // surfaces there were
        bool onRenderThread = false;        // exit() on JUCE's render thread
        bool heldXLock = false;             // exit() on a thread holding JUCE's X lock
        bool messageLoopWaitedFor = false;  // a message posted to the loop was waited for (and ran)
        bool detached = false;              // every surface was detached on the message thread
        int askedForFrames = 0;             // contexts asked for a frame so that the render thread stops
        bool renderThreadStopped = false;   // the render thread stopped for good
    };
    /** Any thread, once the gate has closed (tests, diagnostics). */
    static ExitReport getExitReport() noexcept;

    /** Around a surface callback on the render thread (renderOpenGL, newOpenGLContextCreated),
        made first thing in it. Once the gate is closed the callback draws nothing (skips), or,
        when the render thread is to stop for good, its construction or destruction does not
        return. A context's first frame registers the exit handler again as it ends. */
    class Callback
    {
    public:
        Callback (TaOglComponent& surface, const juce::OpenGLContext& context, bool contextMade = false);
        ~Callback();

        /** The gate is closed: draw nothing, return at once. */
        bool skips() const noexcept     { return m_skips; }

        /** The callback drew a frame (render thread). */
        void frameDrawn() noexcept      { m_drawn = true; }

    private:
        TaOglComponent& m_surface;
        bool m_current = false, m_skips = false, m_drawn = false;
        JUCE_DECLARE_NON_COPYABLE (Callback)
    };
};
