// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's window system
// is declared only with JUCE's X headers.
#include "JucesWindowPaints.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool areJucesWindowPaintsUnderWay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        const auto window = (::Window) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (i)->getNativeHandle();
        if (windowSystem->getNumPaintsPendingForWindow (window) > 0)
            return true;
    }
    return false;
}
