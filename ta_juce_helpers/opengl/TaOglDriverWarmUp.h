#pragma once

#include <functional>

/** The GL driver's first use in the process (Linux, GLX).

    Mesa's driver, and LLVM under it, set up state of their own at their first use and register
    exit code for it then: as the driver is loaded (its static objects and LLVM's), as the
    first context is made, at the first texture upload and at the first shader compile (LLVM's
    JIT). Exit code runs in the reverse order of its registration, so what the driver registers
    after the exit gate's handler is torn down before that handler can stop the render thread.
    run() makes that first use on a connection of its own to JUCE's X server (so that it shares
    no lock with JUCE's connection, and the host's thread opening the editor does not wait for
    it): a small pbuffer and a context on it, a texture uploaded, and a frame drawn as surfaces
    draw theirs (cleared, blended textured and plain quads, smoothed lines), finished; then all
    of it is deleted again and the connection closed. The driver's libraries are held loaded
    (closing the connection would unload them) until letTheDriverGo, once the surfaces' first
    context holds them itself. It costs one context and its first shader compiles (figures in
    docs/drawing-and-controls.md), once per driver load.

    Threads: run on a thread of the caller's (the exit gate's "GL warm-up"), with no context of
    its own current; letTheDriverGo on any thread.
*/
class TaOglDriverWarmUp
{
public:
    /** JUCE's X connection (a Display*), or null while JUCE has none. */
    static void* getJuceDisplay();

    /** The driver's first use on the X server of `juceDisplay` (JUCE's connection). False when
        nothing could be drawn (no display, no GLX configuration with a pbuffer the driver can
        present) or when the driver raised an X error on the way: such errors are caught
        (TaOglXErrorTrap) and logged, never handed to the host's X error handler.
        `driverLoaded` is called once the driver is loaded (before its first context);
        `stopping` is asked between the steps: when it says true, the rest is left out. */
    static bool run (void* juceDisplay, const std::function<void()>& driverLoaded = {},
                     const std::function<bool()>& stopping = {});

    /** Lets go of the driver's libraries that run() holds loaded (the surfaces' first context
        holds them by now). */
    static void letTheDriverGo();
};
