#include "XDisplay.h"

// X11 after JUCE: its macros (None, KeyPress, Status, ...) must not reach JUCE's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace tahost
{

namespace
{
Display* dpy (void* d) { return static_cast<Display*> (d); }

// Queries about windows that may vanish meanwhile (a plug-in closing its view) must not end
// the process through Xlib's default error handler: errors are trapped around them. The
// handler is process-wide, so the previous one is put back afterwards.
int trappedErrors = 0;

int countError (Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap (Display* d) : display (d)
    {
        XSync (display, False);
        trappedErrors = 0;
        previous = XSetErrorHandler (countError);
    }

    /** Waits for the server's answers and tells whether any request failed. */
    bool failed()
    {
        XSync (display, False);
        return trappedErrors != 0;
    }

    ~ErrorTrap()
    {
        XSync (display, False);
        XSetErrorHandler (previous);
    }

private:
    Display* display;
    int (*previous) (Display*, XErrorEvent*) = nullptr;
};
} // namespace

XDisplay::XDisplay (void* d) : display (d)
{
    auto* x = dpy (display);
    const int s = DefaultScreen (x);
    screen = { 0, 0, DisplayWidth (x, s), DisplayHeight (x, s) };
}

XDisplay::~XDisplay()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

std::unique_ptr<XDisplay> XDisplay::open (juce::String& error)
{
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
    {
        error = "no display: DISPLAY is not set (run under tools/xvfb_session.sh)";
        return nullptr;
    }

    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
    {
        error = "cannot open the display " + juce::String (name);
        return nullptr;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (x, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (x);
        error = "the display " + juce::String (name) + " has no XTEST extension";
        return nullptr;
    }

    return std::unique_ptr<XDisplay> (new XDisplay (x));
}

XWindowId XDisplay::getRootWindow() const noexcept
{
    return DefaultRootWindow (dpy (display));
}

XWindowId XDisplay::getWindowAt (juce::Point<int> p) const
{
    auto* x = dpy (display);
    ErrorTrap trap (x);
    const ::Window root = DefaultRootWindow (x);
    ::Window current = root;

    // Step down through the mapped child that holds the point, as the server does for events.
    for (int depth = 0; depth < 64; ++depth)
    {
        int childX = 0, childY = 0;
        ::Window child = 0;

        if (! XTranslateCoordinates (x, root, current, p.x, p.y, &childX, &childY, &child) || child == 0)
            break;

        current = child;
    }

    return trap.failed() ? (XWindowId) root : (XWindowId) current;
}

bool XDisplay::isViewable (XWindowId window) const
{
    auto* x = dpy (display);
    ErrorTrap trap (x);
    XWindowAttributes attributes {};
    const bool ok = XGetWindowAttributes (x, (::Window) window, &attributes) != 0;
    return ! trap.failed() && ok && attributes.map_state == IsViewable;
}

juce::Rectangle<int> XDisplay::getWindowScreenBounds (XWindowId window) const
{
    auto* x = dpy (display);
    ErrorTrap trap (x);
    XWindowAttributes attributes {};
    int screenX = 0, screenY = 0;
    ::Window child = 0;

    if (! XGetWindowAttributes (x, (::Window) window, &attributes)
        || ! XTranslateCoordinates (x, (::Window) window, DefaultRootWindow (x), 0, 0, &screenX, &screenY, &child)
        || trap.failed())
        return {};

    return { screenX, screenY, attributes.width, attributes.height };
}

bool XDisplay::isInside (XWindowId window, XWindowId ancestor) const
{
    const auto root = getRootWindow();
    auto current = window;

    for (int depth = 0; depth < 64 && current != 0; ++depth)
    {
        if (current == ancestor)
            return true;
        if (current == root)
            return false;
        current = getParent (current);
    }

    return false;
}

XWindowId XDisplay::getParent (XWindowId window) const
{
    auto* x = dpy (display);
    ErrorTrap trap (x);
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;

    if (! XQueryTree (x, (::Window) window, &rootReturn, &parent, &children, &numChildren))
        parent = 0;

    if (children != nullptr)
        XFree (children);

    return trap.failed() ? 0 : (XWindowId) parent;
}

bool XDisplay::haveSameOwner (XWindowId a, XWindowId b) const noexcept
{
    // Each client gets its own range of resource ids: the bits above the server's resource id
    // mask (the same for every client of a server) tell the client apart. Xlib.h calls the
    // mask of the connection setup private4 (Xlibint.h: resource_mask).
    const auto mask = (XWindowId) ((_XPrivDisplay) dpy (display))->private4;
    return (a & ~mask) == (b & ~mask);
}

std::vector<XWindowId> XDisplay::findTopLevelWindowsNamed (const juce::String& name) const
{
    auto* x = dpy (display);
    std::vector<XWindowId> found;
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    {
        ErrorTrap trap (x);
        if (! XQueryTree (x, DefaultRootWindow (x), &rootReturn, &parent, &children, &numChildren))
            return found;
    }

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        // JUCE names its windows in UTF-8 (a UTF8_STRING property, which XFetchName leaves out).
        XTextProperty property {};
        bool named = false;
        {
            ErrorTrap trap (x);   // the window may go meanwhile
            named = XGetWMName (x, children[i], &property) != 0 && ! trap.failed();
        }
        if (named && property.value != nullptr && property.format == 8
             && name == juce::String::fromUTF8 ((const char*) property.value, (int) property.nitems)
             && isViewable (children[i]))
            found.push_back ((XWindowId) children[i]);
        if (property.value != nullptr)
            XFree (property.value);
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

void XDisplay::sync() const
{
    XSync (dpy (display), False);
}

} // namespace tahost
