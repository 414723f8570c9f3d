// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's X window
// system (its display and X lock) and Xlib's macros are seen here only.
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include "ta_juce_helpers/opengl/TaOglXErrorTrap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
#endif

void* TaOglDriverWarmUp::getJuceDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (windowSystem->isX11Available())
            return windowSystem->getDisplay();
   #endif
    return nullptr;
}

namespace
{
std::atomic<int>& runCount()
{
    static std::atomic<int> count { 0 };
    return count;
}
}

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
    if (display == nullptr)
        return nullptr;

    int numConfigs = 0;
    auto* configs = glXChooseFBConfig (display, DefaultScreen (display), getConfigAttributes(), &numConfigs);
    if (configs == nullptr)
        return nullptr;

    auto& xlib = *juce::X11Symbols::getInstance();
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < numConfigs && chosen == nullptr; ++i)
    {
        int bufferSize = 0;
        glXGetFBConfigAttrib (display, configs[i], GLX_BUFFER_SIZE, &bufferSize);
        auto* visual = glXGetVisualFromFBConfig (display, configs[i]);
        if (visual == nullptr || visual->depth == bufferSize)
            chosen = configs[i];
        if (visual != nullptr)
            xlib.xFree (visual);
    }
    xlib.xFree (configs);
    return chosen;
   #else
    juce::ignoreUnused (displayHandle);
    return nullptr;
   #endif
}

int TaOglDriverWarmUp::getRunCount()
{
    return runCount().load();
}

bool TaOglDriverWarmUp::run (void* displayHandle)
{
    ++runCount();
   #if JUCE_LINUX || JUCE_BSD
    auto* display = static_cast<::Display*> (displayHandle);
    if (display == nullptr)
        return false;

    // Locked as JUCE locks its own GLX calls on this connection (the render thread shares it).
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    // An X error the driver raises here must not reach the host's handler, which may end the
    // process (GTK's does): the warm-up then counts as not drawn, and the frames go on as ever.
    TaOglXErrorTrap trap (display);

    const auto config = static_cast<GLXFBConfig> (choosePbufferConfig (display));
    if (config == nullptr)
        return false;

    constexpr int size = 16;
    const int pbufferSize[] = { GLX_PBUFFER_WIDTH, size, GLX_PBUFFER_HEIGHT, size, None };
    const auto pbuffer = glXCreatePbuffer (display, config, pbufferSize);
    auto* context = glXCreateNewContext (display, config, GLX_RGBA_TYPE, nullptr, True);

    // Whatever this thread had current is put back afterwards.
    auto* previousDisplay = glXGetCurrentDisplay();
    const auto previousDraw = glXGetCurrentDrawable(), previousRead = glXGetCurrentReadDrawable();
    auto* previousContext = glXGetCurrentContext();

    const bool drawn = pbuffer != 0 && context != nullptr
                        && glXMakeContextCurrent (display, pbuffer, pbuffer, context);
    if (drawn)
    {
        // A frame as the surfaces draw theirs: pixel projection, blended textured quads (a BGRA
        // upload, modulated), plain quads and rectangles, smoothed lines and points, a scissor
        // box, a read back.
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

    if (previousContext != nullptr && previousDisplay != nullptr)
        glXMakeContextCurrent (previousDisplay, previousDraw, previousRead, previousContext);
    else if (drawn)
        glXMakeContextCurrent (display, None, None, nullptr);

    if (context != nullptr)
        glXDestroyContext (display, context);
    if (pbuffer != 0)
        glXDestroyPbuffer (display, pbuffer);

    if (const int errors = trap.getErrorCount(); errors > 0)
    {
        juce::Logger::writeToLog ("OpenGL: the driver's first use raised " + juce::String (errors)
                                  + " X error(s) (the first: error " + juce::String (trap.getFirstErrorCode())
                                  + ", request " + juce::String (trap.getFirstRequestCode())
                                  + "); caught, the editor draws on");
        return false;
    }
    return drawn;
   #else
    juce::ignoreUnused (displayHandle);
    return false;
   #endif
}
