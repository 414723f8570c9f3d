// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's X window
// system, its loaded Xlib functions, GLX and Xlib's macros are seen here only.
#include "ta_juce_helpers/opengl/TaOglWindowWatch.h"

#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
#endif

void TaOglWindowWatch::noteContextWindow() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    m_contextWindow.store ((unsigned long) glXGetCurrentDrawable());
   #endif
}

void TaOglWindowWatch::forgetContextWindow() noexcept
{
    m_contextWindow.store (0);
}

bool TaOglWindowWatch::isWindowGone (juce::ComponentPeer* peer)
{
    if (m_goneWindow != 0)
        return true;

   #if JUCE_LINUX || JUCE_BSD
    const auto missing = TaJuceXErrorGuard::getMissingWindowCount();
    if (missing == m_missingSeen || peer == nullptr)
        return false;

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
    if (! TaJuceXErrorGuard::isGuarding (display))
        return false;

    const auto exists = [display] (::Window window)
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        XWindowAttributes attributes {};
        return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0;
    };

    for (const auto window : { (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()),
                               (::Window) m_contextWindow.load() })
        if (window != 0 && ! exists (window))
            m_goneWindow = (unsigned long) window;

    // What this look raised itself is counted too: the next look is for later errors.
    m_missingSeen = TaJuceXErrorGuard::getMissingWindowCount();
    return m_goneWindow != 0;
   #else
    juce::ignoreUnused (peer);
    return false;
   #endif
}
