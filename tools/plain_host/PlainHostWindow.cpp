/*
 * Owns the host's X connection and top-level window. open() connects and maps the window, resize()
 * and pump() serve it while it lives, and destroyWindow() or close() tear it down. windowDestroyed
 * keeps XDestroyWindow from being called twice across those two paths.
 */
#include "PlainHostWindow.h"

namespace plainhost
{

PlainHostWindow::~PlainHostWindow()
{
    close();
}

bool PlainHostWindow::open (const char* title, std::string& error)
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        error = "no X display (DISPLAY)";
        return false;
    }
    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 640, 480, 0, 0, 0);
    XSelectInput (display, window, StructureNotifyMask | ExposureMask);
    XStoreName (display, window, title);
    XMapWindow (display, window);
    // Blocks until MapNotify arrives, which StructureNotifyMask delivers, so the window is on
    // screen before an editor is placed in it.
    for (XEvent e;;)
    {
        XNextEvent (display, &e);
        if (e.type == MapNotify)
            break;
    }
    XSync (display, False);
    return true;
}

void PlainHostWindow::resize (int width, int height)
{
    if (display != nullptr && ! windowDestroyed && width > 0 && height > 0)
    {
        XResizeWindow (display, window, (unsigned) width, (unsigned) height);
        XFlush (display);
    }
}

void PlainHostWindow::pump()
{
    // Drains every queued event without acting on it, so the queue does not grow while the host
    // runs.
    while (XPending (display) > 0)
    {
        XEvent e;
        XNextEvent (display, &e);
    }
}

void PlainHostWindow::destroyWindow()
{
    if (display == nullptr || windowDestroyed)
        return;
    windowDestroyed = true;
    XDestroyWindow (display, window);
    XSync (display, False);
}

void PlainHostWindow::close()
{
    if (display == nullptr)
        return;
    // Skips XDestroyWindow when destroyWindow() already ran; nulling display afterwards makes
    // later close() calls, including the destructor's, return at once.
    if (! windowDestroyed)
        XDestroyWindow (display, window);
    windowDestroyed = true;
    XCloseDisplay (display);
    display = nullptr;
}

} // namespace plainhost
