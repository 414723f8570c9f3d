// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's X window
// system (its display and loaded Xlib functions) and Xlib's macros are seen here only.
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>

 #include <cstring>
 #include <string>
 #include <vector>

 #include <dlfcn.h>
 #include <link.h>
#endif

namespace
{
std::atomic<TaOglDriverWarmUp::TestHook>& testHook()
{
    static std::atomic<TaOglDriverWarmUp::TestHook> hook { nullptr };
    return hook;
}

/** The test hook's answer at `point` (true without a hook). */
bool passes (TaOglDriverWarmUp::TestPoint point)
{
    const auto hook = testHook().load();
    return hook == nullptr || hook (point);
}
}

void TaOglDriverWarmUp::setTestHook (TestHook hook)
{
    testHook() = hook;
}

void* TaOglDriverWarmUp::getJuceDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (windowSystem->isX11Available())
            return windowSystem->getDisplay();
   #endif
    return nullptr;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The few Xlib functions the first use calls, looked up in libX11 as the GL library loaded it
    (loaded as long as this code is), not in JUCE's table of them: that goes with JUCE's window
    system, which a host may shut down while the first use still runs. */
struct Xlib
{
    ::Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (::Display*) = nullptr;
    Bool (*queryExtension) (::Display*, const char*, int*, int*, int*) = nullptr;
    int (*free) (void*) = nullptr;

    bool isComplete() const { return openDisplay != nullptr && closeDisplay != nullptr && queryExtension != nullptr && free != nullptr; }
};

const Xlib& xlib()
{
    static const Xlib table = []
    {
        Xlib functions;
        if (auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        {
            functions.openDisplay = reinterpret_cast<decltype (functions.openDisplay)> (::dlsym (library, "XOpenDisplay"));
            functions.closeDisplay = reinterpret_cast<decltype (functions.closeDisplay)> (::dlsym (library, "XCloseDisplay"));
            functions.queryExtension = reinterpret_cast<decltype (functions.queryExtension)> (::dlsym (library, "XQueryExtension"));
            functions.free = reinterpret_cast<decltype (functions.free)> (::dlsym (library, "XFree"));
            ::dlclose (library);    // loaded still: the GL library's
        }
        return functions;
    }();
    return table;
}

/** A frame as the surfaces draw theirs, on the current context (a size x size pbuffer): pixel
    projection, blended textured quads (a BGRA upload, modulated), plain quads and rectangles,
    smoothed lines and points, a scissor box, a read back. */
void drawAFrame (int size)
{
    glViewport (0, 0, size, size);
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity();
    glOrtho (0.0, size, size, 0.0, -1.0, 1.0);
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity();
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    GLuint texture = 0;
    juce::uint32 pixels[4 * 4];
    for (int i = 0; i < 16; ++i)
        pixels[i] = 0x80ff8040u + (juce::uint32) i;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
    glEnable (GL_TEXTURE_2D);
    glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4ub (255, 255, 255, 200);
    glBegin (GL_QUADS);
    glTexCoord2f (0.0f, 0.0f); glVertex2f (1.0f, 1.0f);
    glTexCoord2f (1.0f, 0.0f); glVertex2f (9.0f, 1.0f);
    glTexCoord2f (1.0f, 1.0f); glVertex2f (9.0f, 9.0f);
    glTexCoord2f (0.0f, 1.0f); glVertex2f (1.0f, 9.0f);
    glEnd();
    glDisable (GL_TEXTURE_2D);

    glEnable (GL_SCISSOR_TEST);
    glScissor (0, 0, size / 2, size);
    glColor4ub (40, 200, 90, 128);
    glRecti (2, 10, 14, 14);
    glDisable (GL_SCISSOR_TEST);

    glEnable (GL_LINE_SMOOTH);
    glHint (GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLineWidth (1.5f);
    glBegin (GL_LINES);
    glVertex2i (0, 15); glVertex2i (15, 0);
    glEnd();
    glDisable (GL_LINE_SMOOTH);
    glPointSize (2.0f);
    glBegin (GL_POINTS);
    glVertex2i (3, 12);
    glEnd();

    juce::uint32 pixel = 0;
    glReadPixels (0, 0, 1, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE, &pixel);
    glFinish();
    glDeleteTextures (1, &texture);
}

/** JUCE's choice of configuration for a surface's context (NativeContext::tryChooseVisual):
    the pixel format's attributes with the multisampling ones, then without them; JUCE takes
    the first configuration listed. Null when there is none, or when it has no X visual (JUCE
    makes the context's window with that visual). */
GLXFBConfig chooseJuceConfig (::Display* display, const TaOglDriverWarmUp::PixelFormat& format)
{
    const std::vector<int> optional { GLX_SAMPLE_BUFFERS, format.useMultisampling ? 1 : 0,
                                      GLX_SAMPLES, format.multisamplingLevel };

    for (const bool withOptional : { true, false })
    {
        std::vector<int> wanted { GLX_RENDER_TYPE,      GLX_RGBA_BIT,
                                  GLX_DOUBLEBUFFER,     True,
                                  GLX_RED_SIZE,         format.redBits,
                                  GLX_GREEN_SIZE,       format.greenBits,
                                  GLX_BLUE_SIZE,        format.blueBits,
                                  GLX_ALPHA_SIZE,       format.alphaBits,
                                  GLX_DEPTH_SIZE,       format.depthBufferBits,
                                  GLX_STENCIL_SIZE,     format.stencilBufferBits,
                                  GLX_ACCUM_RED_SIZE,   format.accumulationBufferRedBits,
                                  GLX_ACCUM_GREEN_SIZE, format.accumulationBufferGreenBits,
                                  GLX_ACCUM_BLUE_SIZE,  format.accumulationBufferBlueBits,
                                  GLX_ACCUM_ALPHA_SIZE, format.accumulationBufferAlphaBits };
        if (withOptional)
            wanted.insert (wanted.end(), optional.begin(), optional.end());
        wanted.push_back (None);

        int numConfigs = 0;
        auto* configs = glXChooseFBConfig (display, DefaultScreen (display), wanted.data(), &numConfigs);
        if (configs == nullptr)
            continue;

        GLXFBConfig first = numConfigs > 0 ? configs[0] : nullptr;
        xlib().free (configs);
        if (first == nullptr)
            continue;

        auto* visual = glXGetVisualFromFBConfig (display, first);
        if (visual == nullptr)
            return nullptr;
        xlib().free (visual);
        return first;
    }
    return nullptr;
}

/** Whether JUCE's context could be made, in its order: the GLX extension (asked through Xlib:
    no GLX request goes to a server without it), JUCE's configuration, a context on it (made
    and destroyed; an X error as it is made, caught by the guard on `display`, counts as none,
    as the driver then made none that works). */
TaOglDriverWarmUp::Availability probe (::Display* display, const TaOglDriverWarmUp::PixelFormat& format,
                                       const std::function<bool()>& ends)
{
    using Availability = TaOglDriverWarmUp::Availability;

    int opcode = 0, firstEvent = 0, firstError = 0;
    if (! xlib().queryExtension (display, "GLX", &opcode, &firstEvent, &firstError))
        return Availability::noGlxExtension;

    // The driver is loaded by now (the configurations come from it): once the process ends, no
    // context is made with it.
    const auto config = chooseJuceConfig (display, format);
    if (config == nullptr)
        return Availability::noConfiguration;
    if (ends())
        return Availability::noConnection;

    const auto errorsBefore = TaJuceXErrorGuard::getErrors (display).caught;
    auto* context = glXCreateNewContext (display, config, GLX_RGBA_TYPE, nullptr, True);
    const bool made = context != nullptr && TaJuceXErrorGuard::getErrors (display).caught == errorsBefore;
    if (context != nullptr)
        glXDestroyContext (display, context);
    return made ? Availability::available : Availability::noContext;
}

/** The driver's first use proper: a frame drawn on a pbuffer as the surfaces draw theirs
    (unless the process begins to end meanwhile); all of it deleted again. True when drawn. */
bool drawOnce (::Display* display, const std::function<bool()>& stopping)
{
    const auto config = static_cast<GLXFBConfig> (TaOglDriverWarmUp::choosePbufferConfig (display));
    if (config == nullptr || (stopping && stopping()))
        return false;

    constexpr int size = 16;
    const int pbufferSize[] = { GLX_PBUFFER_WIDTH, size, GLX_PBUFFER_HEIGHT, size, None };
    const auto pbuffer = glXCreatePbuffer (display, config, pbufferSize);
    auto* context = glXCreateNewContext (display, config, GLX_RGBA_TYPE, nullptr, True);

    const bool current = pbuffer != 0 && context != nullptr
                          && glXMakeContextCurrent (display, pbuffer, pbuffer, context);
    const bool drawn = current && ! (stopping && stopping());
    if (drawn)
        drawAFrame (size);

    if (current)
        glXMakeContextCurrent (display, None, None, nullptr);

    if (context != nullptr)
        glXDestroyContext (display, context);
    if (pbuffer != 0)
        glXDestroyPbuffer (display, pbuffer);

    return drawn;
}

/** A GL driver's library: Mesa's drivers (`*_dri.so`, `libgallium*`), GLX vendor libraries. */
bool isDriverLibrary (const char* path)
{
    const char* slash = std::strrchr (path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const size_t length = std::strlen (name);
    constexpr size_t dri = sizeof ("_dri.so") - 1;
    return (length > dri && std::strcmp (name + length - dri, "_dri.so") == 0)
            || std::strncmp (name, "libgallium", 10) == 0 || std::strncmp (name, "libGLX_", 7) == 0;
}

/** The driver's libraries, loaded for good (with the libraries they need): closing the
    connection that loaded them, or JUCE's, never unloads them, so the driver is never loaded,
    nor its exit code registered, anew. */
void keepTheDriverLoaded()
{
    std::vector<std::string> names;
    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int
    {
        if (info->dlpi_name != nullptr && isDriverLibrary (info->dlpi_name))
            static_cast<std::vector<std::string>*> (data)->push_back (info->dlpi_name);
        return 0;
    }, &names);

    for (const auto& name : names)
        if (auto* handle = ::dlopen (name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            ::dlclose (handle);     // the library stays: it is marked never to be unloaded
}
}
#endif

const int* TaOglDriverWarmUp::getConfigAttributes()
{
   #if JUCE_LINUX || JUCE_BSD
    static const int wanted[] = { GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                  GLX_DEPTH_SIZE, 16, None };
    return wanted;
   #else
    static const int none[] = { 0 };
    return none;
   #endif
}

void* TaOglDriverWarmUp::choosePbufferConfig (void* displayHandle)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = static_cast<::Display*> (displayHandle);
    if (display == nullptr || ! xlib().isComplete())
        return nullptr;

    int numConfigs = 0;
    auto* configs = glXChooseFBConfig (display, DefaultScreen (display), getConfigAttributes(), &numConfigs);
    if (configs == nullptr)
        return nullptr;

    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < numConfigs && chosen == nullptr; ++i)
    {
        int bufferSize = 0;
        glXGetFBConfigAttrib (display, configs[i], GLX_BUFFER_SIZE, &bufferSize);
        auto* visual = glXGetVisualFromFBConfig (display, configs[i]);
        if (visual == nullptr || visual->depth == bufferSize)
            chosen = configs[i];
        if (visual != nullptr)
            xlib().free (visual);
    }
    xlib().free (configs);
    return chosen;
   #else
    juce::ignoreUnused (displayHandle);
    return nullptr;
   #endif
}

const char* TaOglDriverWarmUp::describe (Availability availability)
{
    switch (availability)
    {
        case Availability::available:         return "";
        case Availability::noConnection:      return "the X server took no further connection (at its client limit?)";
        case Availability::noGlxExtension:    return "the X server has no GLX extension (as in some remote or VNC sessions)";
        case Availability::noConfiguration:   return "the display offers no OpenGL configuration the editor can draw with";
        case Availability::noContext:         return "the graphics driver made no OpenGL context";
    }
    return "";
}

std::string TaOglDriverWarmUp::getDisplayName (void* display)
{
   #if JUCE_LINUX || JUCE_BSD
    if (display != nullptr)
        if (const char* name = DisplayString (static_cast<::Display*> (display)))
            return name;
   #else
    juce::ignoreUnused (display);
   #endif
    return {};
}

TaOglDriverWarmUp::Availability TaOglDriverWarmUp::runOn (const std::string& displayName, const PixelFormat& format,
                                                         const std::function<bool()>& stopping)
{
    auto availability = Availability::noConnection;
    const auto ends = [&stopping] { return stopping && stopping(); };
   #if JUCE_LINUX || JUCE_BSD
    // A connection of its own to JUCE's X server: the driver's first use shares no lock with
    // JUCE's connection (the host's thread, opening the editor meanwhile, does not wait for it),
    // and the errors the server sends it are its own. Once the process ends, no step begins.
    auto* display = xlib().isComplete() && passes (TestPoint::opening) && ! ends() ? xlib().openDisplay (displayName.c_str()) : nullptr;
    if (display != nullptr)
    {
        // An X error the driver raises here must not reach the host's handler, which may end
        // the process (GTK's does): the guard keeps them, counted for this connection, until it
        // closes.
        TaJuceXErrorGuard::guardConnection (display);
        availability = ends() ? Availability::noConnection : probe (display, format, ends);
        if (availability == Availability::available)
        {
            passes (TestPoint::drawing);
            drawOnce (display, stopping);
        }
        const auto errors = TaJuceXErrorGuard::getErrors (display);

        // The driver stays loaded for the surfaces' contexts: closing this connection would
        // otherwise unload it again.
        if (availability == Availability::available)
            keepTheDriverLoaded();
        xlib().closeDisplay (display);
        passes (TestPoint::closed);

        if (errors.caught > 0)
            juce::Logger::writeToLog ("OpenGL: the driver's first use raised " + juce::String ((juce::int64) errors.caught)
                                      + " X error(s) (the first: error " + juce::String (errors.firstErrorCode)
                                      + ", request " + juce::String (errors.firstRequestCode) + "); caught"
                                      + (availability == Availability::available ? ", the editor draws on" : ""));
    }
   #else
    juce::ignoreUnused (displayName, format, stopping);
   #endif

    if (ends())
        return availability;
    if (availability == Availability::noConnection)
        juce::Logger::writeToLog ("WARNING: OpenGL: the driver's first use could not open a connection to the X server \""
                                  + juce::String (displayName) + "\"; tried again at the next editor, this one opens without its drawing");
    else if (availability != Availability::available)
        juce::Logger::writeToLog (juce::String ("WARNING: OpenGL is not available: ") + describe (availability)
                                  + "; editors open without their drawing");
    return availability;
}
