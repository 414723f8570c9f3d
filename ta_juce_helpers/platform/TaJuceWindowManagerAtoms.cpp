// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's X window
// system (its display, X lock, atoms and loaded Xlib functions) and Xlib's macros are seen here only.
#include "ta_juce_helpers/platform/TaJuceWindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
namespace
{
using JuceAtoms = juce::XWindowSystemUtilities::Atoms;

/** What JUCE's Atoms constructor looks up with getIfExists, in its order. */
constexpr const char* lookedUpIfTheyExist[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
    "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"
};

/** JUCE's copy holds every one of them. */
bool holdsEvery (const JuceAtoms& atoms)
{
    for (const auto atom : { atoms.protocols, atoms.protocolList[JuceAtoms::TAKE_FOCUS],
                             atoms.protocolList[JuceAtoms::DELETE_WINDOW], atoms.protocolList[JuceAtoms::PING],
                             atoms.changeState, atoms.state, atoms.windowType, atoms.windowState,
                             atoms.windowStateHidden })
        if (atom == None)
            return false;
    return true;
}
} // namespace
#endif

void TaJuceWindowManagerAtoms::makeSureTheyExist()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;

    auto* display = windowSystem->getDisplay();
    const auto& atoms = windowSystem->getAtoms();
    if (display == nullptr || holdsEvery (atoms))
        return;

    bool madeEvery = false;
    {
        // Locked as JUCE locks its own calls on this connection (the render thread shares it).
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto& xlib = *juce::X11Symbols::getInstance();
        for (const char* name : lookedUpIfTheyExist)
            xlib.xInternAtom (display, name, False);

        // The window system's own member (const to its users only), looked up again by JUCE's
        // own code: only the message thread reads it, and this is the message thread.
        const_cast<JuceAtoms&> (atoms) = JuceAtoms (display);
        madeEvery = holdsEvery (atoms);
    }

    juce::Logger::writeToLog (madeEvery
        ? juce::String ("X display: no window manager's atoms on it (none has run there); made the ones JUCE's windows use")
        : juce::String ("WARNING: X display: the window manager's atoms JUCE's windows use could not be made;"
                        " its windows may raise BadAtom errors"));
   #endif
}
