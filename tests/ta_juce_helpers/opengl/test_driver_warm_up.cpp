// The GL driver's first use, under Xvfb (Mesa's software driver). Xlib has one error handler per
// process, the host's: a GTK host ends the process on any X error it did not ask for. Each test
// stands in for that handler with one that records what reaches it. Run through ctest every
// test is a process of its own, so the surface test opens its process's first surface and the
// driver's first use with it.
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"
#include "support/GLDriverLoaded.h"
#include "support/HostXErrorHandler.h"
#include "support/PrivateXServer.h"
#include "support/ProcessEndChildren.h"
#include "support/TaLogCapture.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace
{
/** A connection locked as JUCE locks its own while it lives. */
struct DisplayLock
{
    explicit DisplayLock (Display* d) : display (d)    { XLockDisplay (display); }
    ~DisplayLock()                                      { XUnlockDisplay (display); }
    Display* display;
};

/** The driver's first use on the X server of `display`. */
TaOglDriverWarmUp::Availability firstUseOn (void* display)
{
    return TaOglDriverWarmUp::runOn (TaOglDriverWarmUp::getDisplayName (display), {});
}

struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection() { if (display != nullptr) XCloseDisplay (display); }
    Display* display;
};
}

TEST (OglDriverWarmUp, TheDriversFirstUseDrawsAndRaisesNoXError)
{
    tatest::HostXErrorHandler hostHandler;
    juce::Desktop::getInstance().getDisplays();   // JUCE's X connection, no window yet
    auto* display = TaOglDriverWarmUp::getJuceDisplay();
    ASSERT_NE (display, nullptr);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_EQ (firstUseOn (display), TaOglDriverWarmUp::Availability::available);
    }
    EXPECT_TRUE (hostHandler.reached().empty()) << hostHandler.describe();
}

// Mesa's software driver (LIBGL_ALWAYS_SOFTWARE, as here) puts a pbuffer's pixels through its
// configuration's X visual (MIT-SHM), and the server refuses a 32-bit buffer put through a
// 24-bit visual. On this 24-bit Xvfb screen the first configuration offered for the first use's
// attributes is such a one (a host's screen had one first too, and the host ended).
TEST (OglDriverWarmUp, ThePbufferComesFromAConfigurationWhosePixelsTheServerTakes)
{
    tatest::HostXErrorHandler hostHandler;
    juce::Desktop::getInstance().getDisplays();
    auto* display = static_cast<Display*> (TaOglDriverWarmUp::getJuceDisplay());
    ASSERT_NE (display, nullptr);

    const auto depths = [display] (GLXFBConfig config)
    {
        int bufferSize = 0;
        glXGetFBConfigAttrib (display, config, GLX_BUFFER_SIZE, &bufferSize);
        auto* visual = glXGetVisualFromFBConfig (display, config);
        const int visualDepth = visual != nullptr ? visual->depth : 0;
        if (visual != nullptr)
            XFree (visual);
        return std::pair<int, int> { bufferSize, visualDepth };
    };

    int numConfigs = 0;
    auto* configs = glXChooseFBConfig (display, DefaultScreen (display), TaOglDriverWarmUp::getConfigAttributes(), &numConfigs);
    ASSERT_NE (configs, nullptr);
    const auto first = configs[0];
    XFree (configs);
    ASSERT_EQ (depths (first), (std::pair<int, int> { 32, 24 })) << "the set-up no longer meets the fault";

    {
        // The server refuses that configuration's pbuffer indeed (drawn as the first use draws,
        // here on JUCE's connection, locked as JUCE locks it, the guard on it).
        using GLCall = void (*) (unsigned int);
        const auto glClear = reinterpret_cast<GLCall> (glXGetProcAddressARB ((const GLubyte*) "glClear"));
        const auto glFinish = reinterpret_cast<void (*)()> (glXGetProcAddressARB ((const GLubyte*) "glFinish"));
        ASSERT_TRUE (glClear != nullptr && glFinish != nullptr);
        const DisplayLock lock (display);
        TaJuceXErrorGuard::guardJucesDisplay();
        ASSERT_EQ (TaJuceXErrorGuard::getErrors (display).caught, 0u);
        const int size[] = { GLX_PBUFFER_WIDTH, 8, GLX_PBUFFER_HEIGHT, 8, None };
        const auto pbuffer = glXCreatePbuffer (display, first, size);
        auto* context = glXCreateNewContext (display, first, GLX_RGBA_TYPE, nullptr, True);
        EXPECT_TRUE (glXMakeContextCurrent (display, pbuffer, pbuffer, context));
        glClear (0x00004000);       // GL_COLOR_BUFFER_BIT
        glFinish();
        glXMakeContextCurrent (display, None, None, nullptr);
        glXDestroyContext (display, context);
        glXDestroyPbuffer (display, pbuffer);
        const auto errors = TaJuceXErrorGuard::getErrors (display);
        EXPECT_GT (errors.caught, 0u);
        EXPECT_EQ (errors.firstErrorCode, BadMatch);
    }

    auto* chosen = static_cast<GLXFBConfig> (TaOglDriverWarmUp::choosePbufferConfig (display));
    ASSERT_NE (chosen, nullptr);
    const auto [bufferSize, visualDepth] = depths (chosen);
    EXPECT_TRUE (visualDepth == 0 || visualDepth == bufferSize) << bufferSize << "-bit buffer, " << visualDepth << "-bit visual";

    EXPECT_EQ (firstUseOn (display), TaOglDriverWarmUp::Availability::available);
    EXPECT_TRUE (hostHandler.reached().empty()) << hostHandler.describe();
}

// A driver that raises X errors: Xvfb refuses indirect GLX, which LIBGL_ALWAYS_INDIRECT asks for
// on a connection whose GLX is set up after it was set. The first use logs them itself; they
// are not JUCE's connection's (no line of the guard's, no count the surfaces' window watch reads).
TEST (OglDriverWarmUp, ADriverThatRaisesXErrorsFailsTheFirstUseAndTheHostSeesNone)
{
    juce::Desktop::getInstance().getDisplays();
    tatest::HostXErrorHandler hostHandler;
    tatest::LogCapture log;
    const auto caughtOnJucesBefore = TaJuceXErrorGuard::getCaughtCount();
    ::setenv ("LIBGL_ALWAYS_INDIRECT", "1", 1);
    Connection indirect;
    ASSERT_NE (indirect.display, nullptr);

    EXPECT_EQ (firstUseOn (indirect.display), TaOglDriverWarmUp::Availability::noContext);
    XSync (indirect.display, False);
    ::unsetenv ("LIBGL_ALWAYS_INDIRECT");
    EXPECT_TRUE (hostHandler.reached().empty()) << hostHandler.describe();
    EXPECT_TRUE (log.contains ("the driver's first use raised")) << log.all();
    EXPECT_EQ (TaJuceXErrorGuard::getCaughtCount(), caughtOnJucesBefore);
}

TEST (OglDriverWarmUp, TheFirstSurfaceOfAProcessReachesTheHostWithNoXError)
{
    tatest::HostXErrorHandler hostHandler;
    {
        // (the child outlives its surface: the render thread may draw it until the surface goes)
        LambdaChild child ([] (LambdaChild& c) { c.fillRectColour ({ 2, 2, 20, 20 }, juce::Colour (0xffff8000)); });
        ShownEditor shown (80, 60);
        child.setBounds (0, 0, 40, 40);
        shown.show (child);
        EXPECT_TRUE (pixelIs (shown.capture(), 10, 10, 0xffff8000));
        EXPECT_TRUE (shown.waitForWindowEvents());
    }
    if (auto* display = TaOglDriverWarmUp::getJuceDisplay())
        XSync (static_cast<Display*> (display), False);
    EXPECT_TRUE (hostHandler.reached().empty()) << hostHandler.describe();
}

//==============================================================================
namespace
{
/** The libraries the process has unloaded so far (the dynamic loader's count). */
unsigned long long countUnloads()
{
    unsigned long long unloads = 0;
    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int
    {
        *static_cast<unsigned long long*> (data) = info->dlpi_subs;
        return 1;
    }, &unloads);
    return unloads;
}

/** A library loaded and unloaded that nothing had loaded: false if none could be. */
bool loadAndUnloadAnotherLibrary()
{
    const auto unloads = countUnloads();
    for (const char* name : { "libz.so.1", "libbz2.so.1", "liblzma.so.5", "libpng16.so.16", "libogg.so.0" })
        if (::dlopen (name, RTLD_LAZY | RTLD_NOLOAD) == nullptr)
            if (auto* library = ::dlopen (name, RTLD_LAZY | RTLD_LOCAL))
            {
                ::dlclose (library);
                break;
            }
    return countUnloads() != unloads;
}

/** The driver's first uses made in the process (each opens its connection once). */
std::atomic<int> firstUsesMade { 0 };

bool countFirstUses (TaOglDriverWarmUp::TestPoint point)
{
    if (point == TaOglDriverWarmUp::TestPoint::opening)
        ++firstUsesMade;
    return true;
}

/** A surface shown until it drew, then closed. */
void showASurface()
{
    LambdaChild child;
    ShownEditor shown (100, 80);
    child.setBounds (0, 0, 40, 40);
    shown.show (child);
    if (! shown.waitForFrames (3))
        tatest::giveUpProcessEnd ("the surface drew no frames");
}

/** JUCE's windowing shut down and started again (every instance of a plug-in gone, then a new
    one), its display then opened on the X server named by DISPLAY. */
void openJucesDisplayAgain()
{
    juce::shutdownJuce_GUI();
    if (! tatest::isGLDriverLoaded())
        tatest::giveUpProcessEnd ("the driver was unloaded with JUCE's display");
    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

/** What happens in the process between two surfaces. */
struct Between
{
    const char* name;
    std::function<void()> happens;
    int newFirstUses;
};

const Between betweenSurfaces[] = {
    { "a library loaded and unloaded elsewhere in the process",
      []
      {
          if (! loadAndUnloadAnotherLibrary())
              tatest::giveUpProcessEnd ("no library could be loaded and unloaded");
      },
      0 },
    { "JUCE's display closed and opened again on the same X server", openJucesDisplayAgain, 0 },
    { "JUCE's display opened again on another X server",
      []
      {
          const char* other = std::getenv ("TA_TEST_OTHER_DISPLAY");
          if (other == nullptr || *other == 0)
              tatest::giveUpProcessEnd ("no other X server");
          ::setenv ("DISPLAY", other, 1);
          openJucesDisplayAgain();
      },
      1 },
};
}

// The driver stays loaded for good once its first use has loaded it (nothing of it is loaded,
// nor its exit code registered, anew), and the first use is made once per X server: a display
// closed and opened again on the same server, at whatever address, needs none. In processes of
// their own: the first use is once per process.
TEST (OglDriverWarmUp, TheDriverStaysLoadedAndItsFirstUseIsMadeOncePerXServer)
{
    // The other X server is the test's own, started and ended here (a child ends with exit()).
    std::optional<tatest::PrivateXServer> other;
    std::vector<std::vector<std::string>> childEnv;
    if (tatest::processEndChildIndex() < 0)
    {
        other.emplace ("320x240x24");
        ASSERT_TRUE (other->display().has_value());
        childEnv.assign (std::size (betweenSurfaces), { "TA_TEST_OTHER_DISPLAY=" + *other->display() });
    }

    const auto runChild = [] (const Between& between)
    {
        juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();
        TaOglDriverWarmUp::setTestHook (countFirstUses);
        showASurface();
        const int firstUses = firstUsesMade.load();
        if (firstUses != 1)
            tatest::giveUpProcessEnd ("the first surface made no first use");

        between.happens();
        showASurface();

        const int newFirstUses = firstUsesMade.load() - firstUses;
        std::printf ("%d new first use(s) of the driver\n", newFirstUses);
        if (newFirstUses != between.newFirstUses)
            tatest::giveUpProcessEnd (between.newFirstUses == 0 ? "the first use was made again" : "no new first use");
        tatest::endProcessNow();
    };
    if (const int child = tatest::processEndChildIndex(); child >= 0)
        runChild (betweenSurfaces[std::min<size_t> ((size_t) child, std::size (betweenSurfaces) - 1)]);

    std::vector<std::string> names;
    for (const auto& between : betweenSurfaces)
        names.push_back (between.name);
    for (const auto& run : tatest::runProcessEnds (names, tatest::processend::endBoundMs, 120000, childEnv))
        tatest::expectEndedCleanly (run);
}
