#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Wakes the message loop for X events that wait unseen in Xlib's queue (Linux).

    A surface's render thread draws through JUCE's own X connection (GLX). A call there that
    waits for the server's answer (Mesa's software driver asks for the window's geometry on
    every frame; a swap may wait too) reads whatever events have arrived meanwhile off the
    socket into Xlib's queue. The message loop, though, hears of X events only from the
    connection's descriptor becoming readable, and JUCE reads the queue only then: events taken
    off the socket by another thread wait in the queue until the next event arrives. A click
    made while a frame was drawn then comes when the pointer next moves, seconds later, or
    never (with a plug-in's loop driven by the host the same). A round trip on the message
    thread outside JUCE's X handler has the same effect.

    At every vertical blank of the surface's window (message thread) this looks whether Xlib
    holds queued events. When it does, it sends the window a client message of a type of its
    own, which JUCE ignores: the descriptor becomes readable, and the loop reads the queue in
    order, the waiting events first. An idle window with nothing queued costs one look at the
    queue's length per blank. Elsewhere than on Linux it does nothing.

    Threads: contextCreated on the render thread; the blanks and wakeIfEventsWait on the
    message thread.
*/
class TaOglEventLoopWake
{
public:
    /** Watches the blanks of the window that `surface` is on. */
    explicit TaOglEventLoopWake (juce::Component& surface);

    /** Render thread, with the surface's context current: notes the X connection the context
        draws through (JUCE's own). */
    void contextCreated() noexcept;

    /** Message thread: when Xlib holds events that the loop was not told of, wakes the loop
        and returns true. */
    bool wakeIfEventsWait();

    /** The X connection noted by contextCreated (a Display*), or null. */
    void* getDisplay() const noexcept           { return m_display.load(); }

    /** Wakes sent since construction. */
    int getNumWakes() const noexcept            { return m_wakes; }

private:
    juce::Component& m_surface;
    std::atomic<void*> m_display { nullptr };
    unsigned long m_wakeType = 0;       // the client message's type (an X atom), on first use
    int m_wakes = 0;
    juce::VBlankAttachment m_blanks;

    JUCE_DECLARE_NON_COPYABLE (TaOglEventLoopWake)
};
