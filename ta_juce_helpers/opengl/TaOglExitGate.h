#pragma once

#include <juce_opengl/juce_opengl.h>

/** Keeps JUCE's render thread out of what exit() tears down.

    A process may end with editors open: a host calls exit() from a quit or crash handler
    without closing them. exit() then destroys the static objects and runs the GL driver's exit
    code while JUCE's shared render thread goes on drawing: juce_opengl's record of each
    thread's current context is read at the start and end of every frame (and by our texture
    binds), and libGLX's exit code waits for Xlib's lock, which a frame's glXMakeCurrent holds
    while it waits for libGLX's own lock (the process then never ends).

    The first frame of the process that a surface draws with its context current (on the
    render thread) registers a handler with std::atexit: handlers and static destructors run in
    the reverse order of their registration, and by then the GL driver is loaded, juce_opengl's
    statics are made and the driver and its shader compiler have registered what they set up
    at their first drawing (Mesa's thread queues, LLVM's statics), so the handler runs before
    any of it is torn down. The handler closes the gate:
    - surfaces ask JUCE for no more frames (isClosed);
    - the render thread, at the start or the end of any surface callback (Callback), stops
      there for good: it never returns into JUCE's frame code. It holds no lock of ours then;
      it holds JUCE's render-thread lock, which only a context's detach takes, and no Xlib lock;
    - the handler asks every attached context for a frame, so that the thread, idle or drawing,
      comes to a callback and stops, and waits for that at most maxWaitMs. It returns at once
      when no context is attached, none is being detached and no callback runs (the surfaces
      are closed: JUCE's thread has nothing to draw), and when it runs on the render thread
      itself (exit() from a frame).

    A library that is unloaded (dlclose, without -z nodelete) runs the handler then: its
    surfaces are gone by then, so it closes a gate that nothing uses and returns at once. A
    process that ends before its first drawn frame registered nothing: JUCE's thread may be
    making its first context as the process ends.

    Threads: the attach calls on the message thread; Callback on the render thread (any thread
    in tests that draw without a context: nothing is registered then); isClosed on any thread.
    The gate's lock is a leaf: held, it takes only JUCE's render-thread request flags.
*/
class TaOglExitGate
{
public:
    /** How long the exit handler waits, at most, for the render thread to stop. */
    static constexpr int maxWaitMs = 1000;

    /** A surface's context was attached (message thread). */
    static void contextAttached (juce::OpenGLContext& context);
    /** Before its detach: the exit handler no longer asks it for a frame, and waits for the
        detach's end. */
    static void contextDetaching (juce::OpenGLContext& context);
    /** After its detach. */
    static void contextDetached (juce::OpenGLContext& context);

    /** True once the process has begun to end: no frame is to be asked for. Any thread. */
    static bool isClosed() noexcept;

    /** Around a surface callback on the render thread (renderOpenGL, newOpenGLContextCreated),
        made first thing in it: once the gate is closed, its construction and its destruction
        stop the thread for good. The first that drew a frame with its context current
        registers the exit handler as it ends. */
    class Callback
    {
    public:
        explicit Callback (const juce::OpenGLContext& context);
        ~Callback();

        /** The callback drew a frame (render thread). */
        void frameDrawn() noexcept      { m_drawn = true; }

    private:
        bool m_registers = false, m_drawn = false;
        JUCE_DECLARE_NON_COPYABLE (Callback)
    };

private:
    static void processEnds();
};
