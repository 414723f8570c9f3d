#include "support/XlibTestSetUp.h"

#include "support/ProcessEndChildren.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <initializer_list>

namespace
{
int ignoreXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "WARNING: X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);
    return 0;
}

struct XlibSetUp
{
    XlibSetUp()
    {
        XInitThreads();
        XSetErrorHandler (ignoreXError);

        // Mesa unloads its driver when the last context goes, leaving the driver's own
        // allocations unreachable for the leak checker at exit; kept loaded, they stay reachable.
        // A process-end child has no leak check, and loads and unloads the driver where a host
        // does (its first surface on a window; its display closed).
        if (tatest::processEndChildIndex() < 0)
            for (const char* library : { "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
                dlopen (library, RTLD_NOW | RTLD_NODELETE);
    }
};

[[maybe_unused]] const XlibSetUp xlibSetUp;
}

void ta_test::parkPointerAwayFromWindows()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        const auto root = DefaultRootWindow (display);
        const int screen = DefaultScreen (display);
        XWarpPointer (display, None, root, 0, 0, 0, 0, DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

void ta_test::syncDisplay (void* display)
{
    auto* d = static_cast<Display*> (display);
    XLockDisplay (d);
    XSync (d, False);
    XUnlockDisplay (d);
}

int ta_test::countQueuedEvents (void* display)
{
    auto* d = static_cast<Display*> (display);
    XLockDisplay (d);
    const int queued = XEventsQueued (d, QueuedAlready);
    XUnlockDisplay (d);
    return queued;
}

int ta_test::connectionNumber (void* display)
{
    return ConnectionNumber (static_cast<Display*> (display));
}
