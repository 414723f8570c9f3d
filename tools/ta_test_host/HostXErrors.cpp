#include "HostXErrors.h"

// X11 after JUCE: its macros (None, KeyPress, Status, ...) must not reach JUCE's headers.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace tahost
{

namespace
{
std::atomic<int> reached { 0 };

int noteError (Display* display, XErrorEvent* event)
{
    ++reached;
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X ERROR reached the host: %s (error %d, request %d.%d, resource 0x%lx);"
                          " a GTK host ends the process here\n",
                  text, (int) event->error_code, (int) event->request_code, (int) event->minor_code,
                  (unsigned long) event->resourceid);
    return 0;
}
} // namespace

void HostXErrors::install()
{
    XSetErrorHandler (noteError);
}

int HostXErrors::count()
{
    return reached.load();
}

} // namespace tahost
