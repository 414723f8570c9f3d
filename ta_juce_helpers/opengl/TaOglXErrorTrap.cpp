// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): Xlib's types and
// JUCE's loaded Xlib functions are seen here only.
#include "ta_juce_helpers/opengl/TaOglXErrorTrap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The trap's state, read by the handler on whichever thread Xlib reports an error. */
std::atomic<::Display*> trapped { nullptr };
std::atomic<XErrorHandler> handedOn { nullptr };
std::atomic<int> caught { 0 }, firstError { 0 }, firstRequest { 0 };

int trapError (::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == trapped.load())
    {
        if (caught.fetch_add (1) == 0)
        {
            firstError = (int) event->error_code;
            firstRequest = (int) event->request_code;
        }
        return 0;
    }
    if (auto* previous = handedOn.load())
        return previous (display, event);
    return 0;
}

juce::X11Symbols& xlib() { return *juce::X11Symbols::getInstance(); }
}
#endif

TaOglXErrorTrap::TaOglXErrorTrap (void* display)
    : m_display (display)
{
   #if JUCE_LINUX || JUCE_BSD
    // Xlib's functions as JUCE loaded them: loaded once JUCE's window system exists.
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        m_display = nullptr;
    if (m_display == nullptr)
        return;

    auto* connection = static_cast<::Display*> (m_display);
    // What the connection sent before the trap is answered first: its errors are not ours.
    xlib().xSync (connection, False);
    caught = 0;
    firstError = 0;
    firstRequest = 0;
    trapped = connection;
    auto* previous = xlib().xSetErrorHandler (trapError);
    handedOn = previous;
    m_previousHandler = reinterpret_cast<void*> (previous);
   #endif
}

TaOglXErrorTrap::~TaOglXErrorTrap()
{
   #if JUCE_LINUX || JUCE_BSD
    if (m_display == nullptr)
        return;

    xlib().xSync (static_cast<::Display*> (m_display), False);
    xlib().xSetErrorHandler (reinterpret_cast<XErrorHandler> (m_previousHandler));
    trapped = nullptr;
    handedOn = nullptr;
   #endif
}

int TaOglXErrorTrap::getErrorCount()
{
   #if JUCE_LINUX || JUCE_BSD
    if (m_display == nullptr)
        return 0;
    xlib().xSync (static_cast<::Display*> (m_display), False);
    return caught.load();
   #else
    return 0;
   #endif
}

int TaOglXErrorTrap::getFirstErrorCode() const
{
   #if JUCE_LINUX || JUCE_BSD
    return m_display != nullptr ? firstError.load() : 0;
   #else
    return 0;
   #endif
}

int TaOglXErrorTrap::getFirstRequestCode() const
{
   #if JUCE_LINUX || JUCE_BSD
    return m_display != nullptr ? firstRequest.load() : 0;
   #else
    return 0;
   #endif
}
