#include "ta_juce_helpers/platform/TaJuceDesktopSession.h"
#include "ta_juce_helpers/platform/TaJuceXcbLibrary.h"

#include <cstdlib>
#include <cstring>

namespace
{
/** The window that property 'atom' of 'window' names, or 0 (no such property, an error, a
    window that is gone). */
xcb_window_t windowProperty (const TaJuceXcbLibrary& x, xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom)
{
    auto* reply = x.getPropertyReply (c, x.getProperty (c, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (reply == nullptr)
        return 0;

    xcb_window_t result = 0;
    if (reply->format == 32 && reply->type == XCB_ATOM_WINDOW && x.propertyValueLength (reply) == 4)
        std::memcpy (&result, x.propertyValue (reply), 4);

    std::free (reply);
    return result;
}
} // namespace

namespace ta
{
bool isWindowManagerRunning (const juce::String& display)
{
    const auto& x = TaJuceXcbLibrary::get();
    if (! x.loaded)
        return false;

    if (display.isEmpty())
    {
        const char* fromEnvironment = std::getenv ("DISPLAY");
        if (fromEnvironment == nullptr || *fromEnvironment == 0)
            return false;
    }

    int screenNumber = 0;
    auto* c = x.connect (display.isEmpty() ? nullptr : display.toRawUTF8(), &screenNumber);
    if (c == nullptr)
        return false;

    bool running = false;

    if (x.hasError (c) == 0)
    {
        auto screens = x.rootsIterator (x.getSetup (c));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            x.screenNext (&screens);

        const char* name = "_NET_SUPPORTING_WM_CHECK";
        // Only an existing atom: a server where no window manager ever ran does not have it.
        auto* atomReply = x.internAtomReply (c, x.internAtom (c, 1, (uint16_t) std::strlen (name), name), nullptr);

        if (screens.rem > 0 && atomReply != nullptr && atomReply->atom != XCB_ATOM_NONE)
        {
            const auto root = screens.data->root;
            const auto check = windowProperty (x, c, root, atomReply->atom);

            // A window manager that died leaves the root's property behind: its window, gone
            // or reused, no longer names itself.
            running = check != 0 && windowProperty (x, c, check, atomReply->atom) == check;
        }

        std::free (atomReply);
    }

    x.disconnect (c);
    return running;
}
} // namespace ta
