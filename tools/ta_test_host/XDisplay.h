#pragma once

// The host's own connection to the X server, apart from JUCE's (the plug-in runs its own copy
// of JUCE, so its windows are reached only through X): what is on the screen where.

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace tahost
{

/** An X window id (X11's Window) without the X headers. */
using XWindowId = unsigned long;

/** One connection to the display named by $DISPLAY, with the XTest extension checked. Use on
    the message thread only. */
class XDisplay
{
public:
    ~XDisplay();

    /** The display of $DISPLAY, or nullptr with error set (no DISPLAY, no server, no XTest). */
    static std::unique_ptr<XDisplay> open (juce::String& error);

    /** The root window's size: the whole screen. */
    juce::Rectangle<int> getScreenBounds() const noexcept  { return screen; }

    XWindowId getRootWindow() const noexcept;

    /** The deepest mapped window under the screen point (the root window where none is). */
    XWindowId getWindowAt (juce::Point<int> screenPoint) const;

    /** True when the window exists and it and all its ancestors are mapped. */
    bool isViewable (XWindowId window) const;

    /** The window's area in screen coordinates (empty when it does not exist). */
    juce::Rectangle<int> getWindowScreenBounds (XWindowId window) const;

    /** True when `window` is `ancestor` or lies inside it. */
    bool isInside (XWindowId window, XWindowId ancestor) const;

    /** The window that holds `window` (0 for the root window, or when it does not exist). */
    XWindowId getParent (XWindowId window) const;

    /** True when both windows were made by one X client (one connection): the host's own
        windows share an owner, a plug-in's windows (made through its own copy of JUCE) have
        another. */
    bool haveSameOwner (XWindowId a, XWindowId b) const noexcept;

    /** The viewable top-level windows (the root window's children, as no window manager
        reparents them) named `name` (WM_NAME): a plug-in's dialog boxes. */
    std::vector<XWindowId> findTopLevelWindowsNamed (const juce::String& name) const;

    /** Sends what is queued and waits until the server has handled it. */
    void sync() const;

    /** The Xlib Display* of this connection. */
    void* getNativeDisplay() const noexcept  { return display; }

    XDisplay (const XDisplay&) = delete;
    XDisplay& operator= (const XDisplay&) = delete;

private:
    explicit XDisplay (void* display);

    void* display = nullptr;
    juce::Rectangle<int> screen;
};

} // namespace tahost
