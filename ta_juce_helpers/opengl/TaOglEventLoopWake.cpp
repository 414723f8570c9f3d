#include "ta_juce_helpers/opengl/TaOglEventLoopWake.h"

#if JUCE_LINUX || JUCE_BSD
// X11 after JUCE: its macros (None, Status, Bool, ...) must not reach JUCE's headers.
 #include <GL/glx.h>
 #include <X11/Xlib.h>
#endif

TaOglEventLoopWake::TaOglEventLoopWake (juce::Component& surface)
    : m_surface (surface),
      m_blanks (&surface, [this] { wakeIfEventsWait(); })
{
}

void TaOglEventLoopWake::contextCreated() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* display = glXGetCurrentDisplay())
        m_display.store (display);
   #endif
}

bool TaOglEventLoopWake::wakeIfEventsWait()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = static_cast<Display*> (m_display.load());
    auto* peer = m_surface.getPeer();
    if (display == nullptr || peer == nullptr)
        return false;

    // Locked as JUCE locks its own calls (the render thread shares the connection).
    XLockDisplay (display);

    // Only what is already in Xlib's queue: no reading, no flushing.
    const bool waiting = XEventsQueued (display, QueuedAlready) > 0;
    if (waiting)
    {
        if (m_wakeType == 0)
            m_wakeType = XInternAtom (display, "TA_WAKE_EVENT_LOOP", False);

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
        event.xclient.message_type = (Atom) m_wakeType;
        event.xclient.format = 32;

        // No event mask: the server sends it to the window's creator, this connection.
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        XFlush (display);
        ++m_wakes;
    }

    XUnlockDisplay (display);
    return waiting;
   #else
    return false;
   #endif
}
