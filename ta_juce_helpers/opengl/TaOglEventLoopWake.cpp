#include "ta_juce_helpers/opengl/TaOglEventLoopWake.h"

#include "ta_juce_helpers/opengl/TaOglExitGate.h"

#if JUCE_LINUX || JUCE_BSD
 #include <vector>   // (JUCE's header below uses it without including it)
 // JUCE's entry to the callback registered for a descriptor (what its VST3 wrapper calls when
 // a host's run loop reports the descriptor readable).
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
 // X11 after JUCE: its macros (None, Status, Bool, ...) must not reach JUCE's headers.
 #include <GL/glx.h>
 #include <X11/Xlib.h>
#endif

TaOglEventLoopWake::TaOglEventLoopWake (juce::Component& surface) : m_surface (surface)
{
}

void TaOglEventLoopWake::contextCreated() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* display = glXGetCurrentDisplay())
        m_display.store (display);
   #endif
}

bool TaOglEventLoopWake::handOverQueuedEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = static_cast<Display*> (m_display.load());
    // Once the process ends, the connection's lock may be held for good by the thread that
    // ends it (a host's X error handler): the message thread does not wait for it here.
    if (display == nullptr || m_surface.getPeer() == nullptr || TaOglExitGate::isClosed())
        return false;

    // Only the length of Xlib's queue, read without its lock (Xlib's QLength): no reading, no
    // flushing, and no wait for a lock that another thread may hold for long (a host's X error
    // handler runs holding it). A length read as another thread changes it is only a hint:
    // the next blank looks again, and JUCE's handler reads the queue under the lock.
    const bool waiting = QLength (display) > 0;
    const int descriptor = ConnectionNumber (display);

    if (waiting && ! m_posted->exchange (true))
    {
        // JUCE's handler reads the queue until it is empty; it finds nothing to do when the
        // loop took the events meanwhile, and nothing at all once the connection is closed.
        juce::MessageManager::callAsync ([posted = m_posted, descriptor]
        {
            posted->store (false);
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptor);
        });
    }
    return waiting;
   #else
    return false;
   #endif
}
