#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** Hands X events that wait unseen in Xlib's queue to JUCE's event handler (Linux).

    A surface's render thread draws through JUCE's own X connection (GLX). A call there that
    waits for the server's answer (Mesa's software driver asks for the window's geometry on
    every frame; a swap may wait too) reads whatever events have arrived meanwhile off the
    socket into Xlib's queue. The message loop, though, hears of X events only from the
    connection's descriptor becoming readable, and JUCE reads the queue only then: events taken
    off the socket by another thread wait in the queue until the next event arrives. A click
    made while a frame was drawn then comes when the pointer next moves, seconds later, or
    never (with a plug-in's loop driven by the host the same). A round trip on the message
    thread outside JUCE's X handler has the same effect.

    At every vertical blank of the surface's window (message thread, from the surface's frame
    pacer) this looks whether Xlib holds queued events. When it does, it posts a message that runs JUCE's own handler of the
    connection (the callback JUCE registered for its descriptor), which takes the queued events
    in order. Nothing goes through the socket, so no other thread's read can take the wake-up
    away, and the handler runs as a message of its own, never inside the window's blank (an
    event may close the window). An idle window with nothing queued costs one look at the
    queue's length per blank. Elsewhere than on Linux it does nothing.

    Threads: contextCreated on the render thread; the blanks and handOverQueuedEvents on the
    message thread.
*/
class TaOglEventLoopWake
{
public:
    /** For the window that `surface` is on. */
    explicit TaOglEventLoopWake (juce::Component& surface);

    /** Render thread, with the surface's context current: notes the X connection the context
        draws through (JUCE's own). */
    void contextCreated() noexcept;

    /** Message thread, at a blank of the window: when Xlib holds events that the loop was not
        told of, posts the run of JUCE's handler (once until it has run) and returns true. */
    bool handOverQueuedEvents();

    /** The X connection noted by contextCreated (a Display*), or null. */
    void* getDisplay() const noexcept           { return m_display.load(); }

private:
    juce::Component& m_surface;
    std::atomic<void*> m_display { nullptr };
    // Set while a run of JUCE's handler is posted; shared with the posted message, which may
    // run after this object has gone.
    std::shared_ptr<std::atomic<bool>> m_posted = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE (TaOglEventLoopWake)
};
