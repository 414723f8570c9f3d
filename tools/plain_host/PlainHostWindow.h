#pragma once

// The host's side of X: a connection of its own and the top-level window an editor goes into.

#include <X11/Xlib.h>

#include <string>

namespace plainhost
{

/** The host's X connection and its one top-level window, on the host's thread. */
class PlainHostWindow
{
public:
    PlainHostWindow() = default;
    ~PlainHostWindow();

    /** The connection opened ($DISPLAY) and a 640 × 480 window at the screen's top left made,
        named `title` and mapped (waits until the server has mapped it). */
    bool open (const char* title, std::string& error);

    /** The window sized to the editor (not after it is destroyed; sizes of 0 are left out). */
    void resize (int width, int height);

    /** The host's own events, read and let go (a host's toolkit would handle them). */
    void pump();

    /** The host destroys its window itself and waits until the server has done it. */
    void destroyWindow();

    /** The window destroyed (unless it is gone already) and the connection closed. */
    void close();

    Display* getDisplay() const noexcept        { return display; }
    Window getWindow() const noexcept           { return window; }
    bool isWindowDestroyed() const noexcept     { return windowDestroyed; }

    PlainHostWindow (const PlainHostWindow&) = delete;
    PlainHostWindow& operator= (const PlainHostWindow&) = delete;

private:
    Display* display = nullptr;
    Window window = 0;
    bool windowDestroyed = false;
};

} // namespace plainhost
