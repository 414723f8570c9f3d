#pragma once

#include <juce_core/juce_core.h>

namespace ta
{
/** True when a window manager runs on the X display: the root window's
    `_NET_SUPPORTING_WM_CHECK` names a window that names itself the same way (how EWMH window
    managers announce themselves). 'display' is an X display name; empty means $DISPLAY.

    Without a window manager (a bare X server, as headless hosts and render servers use) JUCE's
    windows cannot be shown safely: a JUCE window on a server that never had a window manager
    ends the process with an X error, unless the window manager's atoms were made first
    (TaJuceWindowManagerAtoms: the drawing surface has them made, so an editor's windows are
    safe). Asks the server on a connection of its own (libxcb, loaded at run time), so JUCE's
    own connection and error handler are not touched; false when there is no display, no
    libxcb or no answer. Any thread. */
bool isWindowManagerRunning (const juce::String& display = {});
} // namespace ta
