#pragma once

/** The GL driver's first use in the process, made on the calling thread (Linux, GLX).

    Mesa's driver, and LLVM under it, set up state of their own at their first use and register
    exit code for it then: as the driver is loaded (its static objects and LLVM's), as the
    first context is made, at the first texture upload and at the first shader compile (LLVM's
    JIT). Exit code runs in the reverse order of its registration, so what the driver registers
    after the exit gate's handler is torn down before that handler can stop the render thread.
    run() makes that first use on JUCE's own X connection, where the surfaces' contexts will be
    made: a small pbuffer and a context on it, a texture uploaded, and a frame drawn as surfaces
    draw theirs (cleared, blended textured and plain quads, smoothed lines), finished; then all
    of it is deleted again. It costs one context and its first shader compiles (figures in
    docs/drawing-and-controls.md), once per driver load.

    Threads: the message thread, with no context of its own current (JUCE's X lock taken as
    JUCE takes it around its own GLX calls).
*/
class TaOglDriverWarmUp
{
public:
    /** JUCE's X connection (a Display*), or null while JUCE has none. */
    static void* getJuceDisplay();

    /** The driver's first use on `display` (JUCE's). False when nothing could be drawn (no
        display, no GLX configuration with a pbuffer the driver can present) or when the driver
        raised an X error on the way: such errors are caught (TaOglXErrorTrap) and logged,
        never handed to the host's X error handler. */
    static bool run (void* display);

    /** The configuration run() asks for (GLX attributes, None-ended): a pbuffer, RGBA with 8
        bits for each colour and alpha, a 16-bit depth buffer: JUCE's pixel format, which the
        surfaces' contexts have. */
    static const int* getConfigAttributes();

    /** The configuration run() draws on (a GLXFBConfig), or null: the first of those the
        driver offers for getConfigAttributes() whose pbuffer's pixels the server takes, one
        without an X visual or with a visual as deep as its colour buffer. Mesa's software
        driver puts a pbuffer's pixels through its configuration's visual, and the server
        refuses a 32-bit buffer put through a 24-bit visual (BadMatch), the first such
        configuration on a 24-bit screen. */
    static void* choosePbufferConfig (void* display);

    /** How often run() was called in the process (for tests). */
    static int getRunCount();
};
