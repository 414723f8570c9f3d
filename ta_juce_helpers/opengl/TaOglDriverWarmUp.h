#pragma once

#include <functional>
#include <string>

/** The GL driver's first use in the process (Linux, GLX), and whether the display offers
    surfaces OpenGL at all.

    Mesa's driver, and LLVM under it, set up state of their own at their first use and register
    exit code for it then: as the driver is loaded, as the first context is made, at the first
    texture upload and at the first shader compile. runOn() makes that first use where the
    process's end can put it in order (TaJuceProcessEnd, point 4), on a connection of its own to
    JUCE's X server (no lock shared with JUCE's connection; the host's thread opening the editor
    does not wait for it): a small pbuffer and a context on it, a texture uploaded, and a frame
    drawn as surfaces draw theirs, finished; all of it deleted again and the connection closed.
    The driver's libraries stay loaded for good: what JUCE's contexts do later neither loads the
    driver nor registers exit code anew. Figures in docs/drawing-and-controls.md.

    Before any of that it asks what JUCE's context will need, in JUCE's order, and stops at
    the first thing missing: the GLX extension on the X server (asked through Xlib, so that no
    GLX request goes to a server without it: a remote session, some VNC servers), a GLX
    configuration as JUCE's context chooses it, and a context made on that configuration (then
    destroyed). JUCE's context counts itself made on Linux even when it found no configuration
    (its render thread then reads a null one) and tries a context again at every frame when the
    driver makes none, each try an X error: a surface attaches its context only when runOn()
    found everything (Availability::available).

    Threads: runOn on a thread of the caller's (the exit gate's "GL warm-up") with no context of
    its own current, whenever; getDisplayName where the connection lives.
*/
class TaOglDriverWarmUp
{
public:
    /** Whether surfaces can have an OpenGL context on the display, or what was missing (an
        availability: Xlib's headers make "Status" a macro). */
    enum class Availability
    {
        available,          // a configuration as JUCE chooses it, and a context on it
        noConnection,       // the first use's own connection to JUCE's X server could not be opened (for now)
        noGlxExtension,     // the X server has no GLX extension
        noConfiguration,    // no GLX configuration (with an X visual) as JUCE's context asks for
        noContext           // the driver made no context on that configuration
    };

    /** What was missing, in words for the log and the surface's notice ("" when available). */
    static const char* describe (Availability availability);

    /** What JUCE's context asks glXChooseFBConfig for (NativeContext::tryChooseVisual): the
        fields of a juce::OpenGLPixelFormat, JUCE's default unless told otherwise, and the
        context's multisampling (off unless told otherwise). */
    struct PixelFormat
    {
        int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
        int depthBufferBits = 16, stencilBufferBits = 0;
        int accumulationBufferRedBits = 0, accumulationBufferGreenBits = 0;
        int accumulationBufferBlueBits = 0, accumulationBufferAlphaBits = 0;
        int multisamplingLevel = 0;
        bool useMultisampling = false;
    };

    /** JUCE's X connection (a Display*), or null while JUCE has none. */
    static void* getJuceDisplay();

    /** The driver's first use on the X server named `displayName` (getDisplayName of JUCE's
        connection), after the checks above for a context of `format`: whether surfaces can
        have a context there. What was missing is logged ("WARNING: OpenGL is not available:
        ..."). X errors the driver raises on the way are caught (TaJuceXErrorGuard on its
        connection) and logged, never handed to the host's X error handler; one raised as the
        context is made counts as no context. No call touches JUCE's connection or JUCE's Xlib
        table: it may go on after JUCE's window system has gone. `stopping` is asked before each
        step (the connection, the checks, the frame): once it says true, no further step begins
        (and nothing is logged). */
    static Availability runOn (const std::string& displayName, const PixelFormat& format,
                               const std::function<bool()>& stopping = {});

    /** The name of the X server of a connection (a Display*), "" for none. */
    static std::string getDisplayName (void* display);

    /** The configuration the first use's frame asks for (GLX attributes, None-ended): a pbuffer,
        RGBA with 8 bits for each colour and alpha, a 16-bit depth buffer: JUCE's pixel format,
        which the surfaces' contexts have. */
    static const int* getConfigAttributes();

    /** The configuration the first use's frame draws on (a GLXFBConfig), or null: the first of
        those the driver offers for getConfigAttributes() whose pbuffer's pixels the server
        takes, one without an X visual or with a visual as deep as its colour buffer. Mesa's
        software driver puts a pbuffer's pixels through its configuration's visual, and the
        server refuses a 32-bit buffer put through a 24-bit visual (BadMatch), the first such
        configuration on a 24-bit screen. */
    static void* choosePbufferConfig (void* display);

    /** Where the first use asks a test hook (tests only): as it opens its connection (false:
        taken as a connection the server refused), before its frame (the driver's first
        compiles), and once it has closed its connection, its last step (the answers of these
        two are ignored). Called on the first use's thread. */
    enum class TestPoint { opening, drawing, closed };
    using TestHook = bool (*) (TestPoint);
    static void setTestHook (TestHook hook);
};
