#pragma once

#include <juce_opengl/juce_opengl.h>

class TaOglComponent;

/** Keeps JUCE's render thread, and JUCE's detach of a surface, out of what exit() tears down.

    A process may end with editors open: a host calls exit() from a quit or crash handler
    without closing them, on its main thread, on another thread while its loop runs on, or from
    a frame. exit() runs the calling thread's thread_local destructors, then the exit handlers
    and static destructors in the reverse order of their registration (the GL driver's, LLVM's
    and juce_opengl's among them), while JUCE's shared render thread goes on drawing: a frame
    then reads juce_opengl's record of the thread's current context and the driver's state
    after they were freed. JUCE's own detach of a context (an editor closed, hidden or taken off
    its window) makes the context current on the detaching thread and reads the same.

    The gate closes when the process ends, before any of that is torn down:
    - exit() on the process's main thread closes it first of all, from a thread_local object of
      that thread (armed by the first surface made there), whatever was registered when;
    - the exit handler (std::atexit) is registered again after everything that a frame's
      driver work registers: as a surface first gets a window (inside the host's call that
      shows the editor), beforeFirstContext does the driver's first use in the process
      (loading, first context, first texture, first shader compile: TaOglDriverWarmUp) on the
      message thread whenever the driver may be new (the first time, or the driver unloaded
      since: every surface gone, JUCE's display closed: TaOglLoadedDriver), and registers the
      handler after it; the surface attaches its context only at its window's first blank,
      after that; each new context registers the handler once more after its first frame. A
      handler registered more than once runs once; the later runs return at once.

    Closing the gate ends the drawing for good, and detaches every surface's context while
    nothing is torn down yet, so that JUCE's render thread has nothing left to draw and a later
    close, hide or delete of an editor finds nothing of JUCE's to stop:
    - from then on surfaces ask for no frames (isClosed); a callback that begins draws nothing
      and returns at once (Callback::skips);
    - on the message thread (exit() there): the callbacks under way end, at most maxWaitMs,
      and every surface is detached (TaOglComponent::detachForProcessEnd) there and then;
    - on another thread: the detach is posted to the message thread and waited for; the loop
      is taken as running while its windows' blanks come (loopTicked), at most loopQuietMs
      apart, for maxWaitMs; a detach under way, or the driver's first use, is waited for;
    - from a frame (exit() on the render thread): the thread cannot wait for itself; the gate
      stops the render thread at its next callback (below) and returns at once.
    When the message thread did not take the detach (its loop stopped or blocked at exit()),
    or a callback did not end in time, the render thread stops for good instead: at the start
    or the end of a surface callback (renderOpenGL,
    newOpenGLContextCreated), never returning into JUCE's frame code; the handler asks the
    attached contexts for a frame so that an idle thread comes to one, and waits for that at
    most maxWaitMs. The stopped thread holds JUCE's render-thread lock: a detach after that
    waits for good (the process still ends). The gate's waits, all together, end within twice
    maxWaitMs.

    The handler touches a surface's context only on the message thread, or, in that last case,
    one whose context was made and that no detach (JUCE's or ours) has begun to take away.

    Threads: surfaceMade, surfaceGoing, beforeFirstContext, the detach marks and loopTicked on
    the message thread; Callback on the render thread (any thread in tests that draw without a
    context); isClosed on any thread. The gate's lock is a leaf: held, it takes only JUCE's
    render-thread request flags (the last case's frame requests). Its warm-up lock is held
    around the driver's first use (JUCE's X lock inside it, the gate's lock between its steps).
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

    /** A surface was made (message thread). */
    static void surfaceMade (TaOglComponent& surface);
    /** A surface goes (message thread, from its destructor, after its detach). */
    static void surfaceGoing (TaOglComponent& surface);

    /** Before a surface attaches its context (message thread, the surface on a window): the
        driver's first use when it may be new to the process, and the exit handler registered
        after it. False once the gate is closed: nothing is to be attached then. */
    static bool beforeFirstContext();

    /** A surface's context is about to go: our detach, or JUCE's own (the surface hidden,
        taken off its window or sized to nothing). The handler leaves it alone until its next
        context is made; during our detach (`ours`) the handler's last case waits for its end. */
    static void contextGoing (TaOglComponent& surface, bool ours);
    /** Our detach has ended. */
    static void contextGone (TaOglComponent& surface);

    /** A blank of a surface's window (message thread): the loop runs. */
    static void loopTicked() noexcept;

    /** True once the process has begun to end: no frame is to be asked for. Any thread. */
    static bool isClosed() noexcept;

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

private:
    /** The exit handler. */
    static void processEnds();
};
