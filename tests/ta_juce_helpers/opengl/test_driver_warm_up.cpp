// The GL driver's first use and the X errors on JUCE's connection, under Xvfb (Mesa's software
// driver). Xlib has one error handler per process, the host's: a GTK host ends the process on
// any X error it did not ask for, and may set its handler at any moment, on any thread. Each
// test stands in for that handler with one that records what reaches it. Run through ctest
// every test is a process of its own, so the surface test opens its process's first surface
// and the driver's first use with it.
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglXErrorTrap.h"
#include "support/DeadlockWatchdog.h"
#include "support/GLDriverLoaded.h"
#include "support/PrivateXServer.h"
#include "support/ProcessEndChildren.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XShm.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>

// Xlib's hook for one error code of one connection (Xlibint.h), as another library sets it.
using WireErrorHook = Bool (*) (Display*, XErrorEvent*, xError*);
extern "C" WireErrorHook XESetWireToError (Display*, int, WireErrorHook);

namespace
{
/** Who an error reached. */
enum Handler { host, later, ownAttach, numHandlers };

struct ReachedError
{
    int handler;
    Display* display;
    int errorCode, requestCode;
};

/** Every error that reached one of the recording handlers below. */
class Reached
{
public:
    static void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        errors().clear();
    }

    static std::vector<ReachedError> get()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return errors();
    }

    /** The errors of `display` that reached `handler` (any handler: -1). */
    static int count (int handler, Display* display)
    {
        int n = 0;
        for (const auto& e : get())
            n += (handler < 0 || e.handler == handler) && e.display == display ? 1 : 0;
        return n;
    }

    static std::string describe()
    {
        std::string text;
        for (const auto& e : get())
            text += "handler " + std::to_string (e.handler) + ": X error " + std::to_string (e.errorCode)
                  + " (request " + std::to_string (e.requestCode) + ")\n";
        return text;
    }

    template <int handler>
    static int record (Display* display, XErrorEvent* event)
    {
        const std::lock_guard<std::mutex> lock (mutex());
        errors().push_back ({ handler, display, (int) event->error_code, (int) event->request_code });
        return 0;
    }

private:
    static std::mutex& mutex()                     { static std::mutex m; return m; }
    static std::vector<ReachedError>& errors()     { static std::vector<ReachedError> e; return e; }
};

/** Stands in for the host's X error handler while it lives: records every error that reaches it. */
class HostErrorHandler
{
public:
    HostErrorHandler()
    {
        Reached::clear();
        previous = XSetErrorHandler (Reached::record<host>);
    }
    ~HostErrorHandler() { XSetErrorHandler (previous); }

    static std::vector<ReachedError> reached()     { return Reached::get(); }
    static std::string describe()                  { return Reached::describe(); }

private:
    XErrorHandler previous;
};

/** Asks the server to map a window that does not exist: a BadWindow error. */
void raiseBadWindow (Display* display)
{
    XMapWindow (display, (Window) 0x7ffffff0);
}

/** A connection locked as JUCE locks its own while it lives. */
struct DisplayLock
{
    explicit DisplayLock (Display* d) : display (d)    { XLockDisplay (display); }
    ~DisplayLock()                                      { XUnlockDisplay (display); }
    Display* display;
};

struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection() { if (display != nullptr) XCloseDisplay (display); }
    Display* display;
};

/** A thread of the host's: runs what it is given, one at a time, and returns when it is done. */
class HostThread
{
public:
    HostThread() : thread ([this] { loop(); }) {}

    ~HostThread()
    {
        run (nullptr);
        thread.join();
    }

    /** Runs `work` on the thread (null: the thread ends) and waits for its end. */
    void run (std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock (mutex);
        job = std::move (work);
        pending = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! pending; });
    }

private:
    void loop()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return pending; });
            auto work = std::move (job);
            if (work)
                work();
            pending = false;
            changed.notify_all();
            if (! work)
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool pending = false;
    std::thread thread;
};

/** When a host's thread moves the process's handler, around a trap. */
enum class At { beforeTheTrap, whileItTraps, afterIt, never };

struct HandlerMove
{
    const char* name;
    At setsOrSaves;         // sets its own handler (saving what it replaces)
    At restores;            // puts back the handler it saved; never: its own stays
};

const HandlerMove handlerMoves[] = {
    { "a host's thread sets its handler while the trap lives",               At::whileItTraps,  At::never },
    { "a thread saves and restores the handler across the trap's start",     At::beforeTheTrap, At::whileItTraps },
    { "a thread saves and restores the handler across the trap's end",       At::whileItTraps,  At::afterIt },
    { "a thread saves and restores the handler around the whole trap",       At::beforeTheTrap, At::afterIt },
};

/** GLX's error base on `display` (its extension's own error codes begin there). */
int glxErrorBase (Display* display)
{
    int errorBase = 0, eventBase = 0;
    return glXQueryExtension (display, &errorBase, &eventBase) ? errorBase : -1;
}

/** An X error of each kind the driver raises on its connection: the core protocol's, and the
    GLX extension's own codes. */
struct RaisedError
{
    const char* name;
    std::function<void (Display*)> raise;
    std::function<int (Display*)> code;
};

const RaisedError raisedErrors[] = {
    { "a core error (BadWindow)", raiseBadWindow, [] (Display*) { return (int) BadWindow; } },
    { "a GLX error (GLXBadPbuffer)",
      [] (Display* d) { glXDestroyPbuffer (d, (GLXPbuffer) 0x7ffffff0); },
      [] (Display* d) { return glxErrorBase (d) + 10; } },       // GLXBadPbuffer (glxproto.h)
};

/** Counts what reaches it, then hands it on to what it replaced: another library's hook. */
WireErrorHook replacedByTheLibrary = nullptr;
std::atomic<int> libraryHookCalls { 0 };

Bool libraryHook (Display* display, XErrorEvent* event, xError* wire)
{
    ++libraryHookCalls;
    return replacedByTheLibrary != nullptr ? replacedByTheLibrary (display, event, wire) : True;
}
}

TEST (OglXErrorTrap, CatchesItsConnectionsErrorsAndHandsTheOthersToTheHostsHandler)
{
    juce::Desktop::getInstance().getDisplays();   // JUCE's window system: Xlib loaded as JUCE loads it
    Connection trapped, other;
    ASSERT_NE (trapped.display, nullptr);
    ASSERT_NE (other.display, nullptr);
    HostErrorHandler hostHandler;

    raiseBadWindow (trapped.display);   // before the trap: not the trap's
    {
        TaOglXErrorTrap trap (trapped.display);
        EXPECT_EQ (trap.getErrorCount(), 0);

        raiseBadWindow (trapped.display);
        raiseBadWindow (trapped.display);
        raiseBadWindow (other.display);
        XSync (other.display, False);

        EXPECT_EQ (trap.getErrorCount(), 2);
        EXPECT_EQ (trap.getFirstErrorCode(), BadWindow);
        EXPECT_EQ (trap.getFirstRequestCode(), X_MapWindow);

        // Still on its way as the trap ends: the trap's too.
        raiseBadWindow (trapped.display);
    }
    XSync (trapped.display, False);
    raiseBadWindow (trapped.display);   // after the trap: the host's again
    XSync (trapped.display, False);

    const auto reached = HostErrorHandler::reached();
    ASSERT_EQ (reached.size(), 3u) << HostErrorHandler::describe();
    EXPECT_EQ (reached[0].display, trapped.display);
    EXPECT_EQ (reached[1].display, other.display);
    EXPECT_EQ (reached[2].display, trapped.display);
}

TEST (OglXErrorTrap, CatchesTheCoreAndTheGLXErrorsOfItsConnection)
{
    juce::Desktop::getInstance().getDisplays();
    Connection trapped;
    ASSERT_NE (trapped.display, nullptr);
    ASSERT_GT (glxErrorBase (trapped.display), 0);

    for (const auto& error : raisedErrors)
    {
        SCOPED_TRACE (error.name);
        HostErrorHandler hostHandler;
        {
            TaOglXErrorTrap trap (trapped.display);
            error.raise (trapped.display);
            EXPECT_EQ (trap.getErrorCount(), 1);
            EXPECT_EQ (trap.getFirstErrorCode(), error.code (trapped.display));
        }
        EXPECT_TRUE (HostErrorHandler::reached().empty()) << HostErrorHandler::describe();

        error.raise (trapped.display);
        XSync (trapped.display, False);
        const auto reached = HostErrorHandler::reached();
        ASSERT_EQ (reached.size(), 1u) << HostErrorHandler::describe();
        EXPECT_EQ (reached[0].errorCode, error.code (trapped.display));
    }
}

TEST (OglXErrorTrap, TheHandlerAHostsThreadLeavesInstalledStaysAndTheTrapNeverHandsOnToItself)
{
    DeadlockWatchdog watchdog ("TheHandlerAHostsThreadLeavesInstalledStays");     // a trap handing on to itself loops for ever
    juce::Desktop::getInstance().getDisplays();
    Connection trapped, other;
    ASSERT_NE (trapped.display, nullptr);
    ASSERT_NE (other.display, nullptr);

    for (const auto& move : handlerMoves)
    {
        SCOPED_TRACE (move.name);
        HostErrorHandler hostHandler;
        HostThread thread;
        XErrorHandler saved = nullptr;
        const auto moveAt = [&] (At moment)
        {
            if (move.setsOrSaves == moment)
                thread.run ([&saved] { saved = XSetErrorHandler (Reached::record<later>); });
            if (move.restores == moment)
                thread.run ([&saved] { XSetErrorHandler (saved); });
        };
        const auto handlerLeft = move.restores == At::never ? later : host;

        moveAt (At::beforeTheTrap);
        {
            TaOglXErrorTrap trap (trapped.display);
            moveAt (At::whileItTraps);
            raiseBadWindow (trapped.display);
            EXPECT_EQ (trap.getErrorCount(), 1);
        }
        moveAt (At::afterIt);
        EXPECT_EQ (Reached::count (-1, trapped.display), 0) << "the trap's errors reached a handler\n" << Reached::describe();

        // Every error of the host's, of either connection, reaches the handler left installed.
        Reached::clear();
        raiseBadWindow (trapped.display);
        raiseBadWindow (other.display);
        XSync (trapped.display, False);
        XSync (other.display, False);
        EXPECT_EQ (Reached::count (handlerLeft, trapped.display), 1) << Reached::describe();
        EXPECT_EQ (Reached::count (handlerLeft, other.display), 1) << Reached::describe();

        // And so while the next trap lives, with no end (a trap handing on to itself never returns).
        Reached::clear();
        {
            TaOglXErrorTrap trap (trapped.display);
            raiseBadWindow (other.display);
            XSync (other.display, False);
            raiseBadWindow (trapped.display);
            EXPECT_EQ (trap.getErrorCount(), 1);
        }
        EXPECT_EQ (Reached::count (handlerLeft, other.display), 1) << Reached::describe();
        EXPECT_EQ (Reached::count (-1, trapped.display), 0) << Reached::describe();

        if (move.restores == At::never)
            thread.run ([&saved] { XSetErrorHandler (saved); });
    }
}

TEST (OglXErrorTrap, AHookSetOnTopOfTheTrapsKeepsWorkingAndWhatTheTrapReplacedComesBack)
{
    juce::Desktop::getInstance().getDisplays();
    Connection trapped;
    ASSERT_NE (trapped.display, nullptr);
    HostErrorHandler hostHandler;

    // What the connection's hook for BadWindow is before any trap.
    const auto original = XESetWireToError (trapped.display, BadWindow, nullptr);
    XESetWireToError (trapped.display, BadWindow, original);

    const auto raiseAndCount = [&] (int expectedReachingTheHost)
    {
        raiseBadWindow (trapped.display);
        XSync (trapped.display, False);
        EXPECT_EQ (Reached::count (host, trapped.display), expectedReachingTheHost) << Reached::describe();
    };
    const auto trapOne = [&]
    {
        TaOglXErrorTrap trap (trapped.display);
        raiseBadWindow (trapped.display);
        EXPECT_EQ (trap.getErrorCount(), 1);
    };

    libraryHookCalls = 0;
    {
        // Another library sets its hook while the trap lives, on top of the trap's.
        TaOglXErrorTrap trap (trapped.display);
        replacedByTheLibrary = XESetWireToError (trapped.display, BadWindow, libraryHook);
        raiseBadWindow (trapped.display);
        EXPECT_EQ (trap.getErrorCount(), 1);
    }
    EXPECT_EQ (libraryHookCalls.load(), 1);
    raiseAndCount (1);                  // the library's hook, then the trap's handing on, then the host
    EXPECT_EQ (libraryHookCalls.load(), 2);

    trapOne();                          // through the library's hook to the trap's
    raiseAndCount (2);
    EXPECT_EQ (libraryHookCalls.load(), 4);

    // The library takes its hook away again, putting back what it replaced.
    XESetWireToError (trapped.display, BadWindow, replacedByTheLibrary);
    raiseAndCount (3);
    trapOne();
    raiseAndCount (4);

    const auto now = XESetWireToError (trapped.display, BadWindow, original);
    EXPECT_EQ (now, original);
    EXPECT_EQ (libraryHookCalls.load(), 4);
}

TEST (OglXErrorTrap, AFailedSharedMemoryAttachGoesToTheHandlerSetAroundIt)
{
    juce::Desktop::getInstance().getDisplays();
    Connection trapped;
    ASSERT_NE (trapped.display, nullptr);
    ASSERT_TRUE (XShmQueryExtension (trapped.display));
    HostErrorHandler hostHandler;
    {
        TaOglXErrorTrap trap (trapped.display);

        // As Mesa's software driver and JUCE try whether the server reaches their memory.
        XShmSegmentInfo segment {};
        segment.shmid = -1;
        segment.shmseg = XAllocID (trapped.display);
        const auto previous = XSetErrorHandler (Reached::record<ownAttach>);
        XShmAttach (trapped.display, &segment);
        XSync (trapped.display, False);
        XSetErrorHandler (previous);

        EXPECT_EQ (trap.getErrorCount(), 0);
    }
    EXPECT_EQ (Reached::count (ownAttach, trapped.display), 1) << Reached::describe();
    EXPECT_EQ (Reached::count (host, trapped.display), 0) << Reached::describe();
}

TEST (OglXErrorTrap, StressTrapsComeAndGoWhileOtherThreadsUseTheirConnections)
{
    DeadlockWatchdog watchdog ("StressTrapsComeAndGoWhileOtherThreadsUseTheirConnections");
    juce::Desktop::getInstance().getDisplays();
    Connection trapped, other;
    ASSERT_NE (trapped.display, nullptr);
    ASSERT_NE (other.display, nullptr);
    HostErrorHandler hostHandler;

    // A thread on the trapped connection (as JUCE's render thread shares JUCE's) and one on
    // another, each raising errors, while traps are made and ended.
    std::atomic<bool> stop { false };
    std::atomic<int> raisedOnTrapped { 0 }, raisedOnOther { 0 };
    const auto raiseUntilStopped = [&stop] (Display* display, std::atomic<int>& raised)
    {
        while (! stop.load())
        {
            raiseBadWindow (display);
            XSync (display, False);
            ++raised;
        }
    };
    std::thread onTrapped (raiseUntilStopped, trapped.display, std::ref (raisedOnTrapped));
    std::thread onOther (raiseUntilStopped, other.display, std::ref (raisedOnOther));

    int caught = 0;
    for (int round = 0; round < 40; ++round)
    {
        TaOglXErrorTrap trap (trapped.display);
        raiseBadWindow (trapped.display);
        const int count = trap.getErrorCount();
        EXPECT_GE (count, 1);
        caught += count;
    }
    stop = true;
    onTrapped.join();
    onOther.join();

    EXPECT_EQ (Reached::count (host, other.display), raisedOnOther.load());
    EXPECT_LE (Reached::count (host, trapped.display) + caught, raisedOnTrapped.load() + 40);

    // The hooks are all gone: the host's again.
    const int before = Reached::count (host, trapped.display);
    raiseBadWindow (trapped.display);
    XSync (trapped.display, False);
    EXPECT_EQ (Reached::count (host, trapped.display), before + 1);
}

TEST (OglDriverWarmUp, TheDriversFirstUseDrawsAndRaisesNoXError)
{
    HostErrorHandler hostHandler;
    juce::Desktop::getInstance().getDisplays();   // JUCE's X connection, no window yet
    auto* display = TaOglDriverWarmUp::getJuceDisplay();
    ASSERT_NE (display, nullptr);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_EQ (TaOglDriverWarmUp::run (display), TaOglDriverWarmUp::Availability::available);
    }
    EXPECT_TRUE (HostErrorHandler::reached().empty()) << HostErrorHandler::describe();
}

// Mesa's software driver (LIBGL_ALWAYS_SOFTWARE, as here) puts a pbuffer's pixels through its
// configuration's X visual (MIT-SHM), and the server refuses a 32-bit buffer put through a
// 24-bit visual. On this 24-bit Xvfb screen the first configuration offered for the first use's
// attributes is such a one (a host's screen had one first too, and the host ended).
TEST (OglDriverWarmUp, ThePbufferComesFromAConfigurationWhosePixelsTheServerTakes)
{
    HostErrorHandler hostHandler;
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
        // The server refuses that configuration's pbuffer indeed (drawn as the first use draws:
        // on JUCE's connection, locked as JUCE locks it).
        using GLCall = void (*) (unsigned int);
        const auto glClear = reinterpret_cast<GLCall> (glXGetProcAddressARB ((const GLubyte*) "glClear"));
        const auto glFinish = reinterpret_cast<void (*)()> (glXGetProcAddressARB ((const GLubyte*) "glFinish"));
        ASSERT_TRUE (glClear != nullptr && glFinish != nullptr);
        const DisplayLock lock (display);
        TaOglXErrorTrap trap (display);
        const int size[] = { GLX_PBUFFER_WIDTH, 8, GLX_PBUFFER_HEIGHT, 8, None };
        const auto pbuffer = glXCreatePbuffer (display, first, size);
        auto* context = glXCreateNewContext (display, first, GLX_RGBA_TYPE, nullptr, True);
        EXPECT_TRUE (glXMakeContextCurrent (display, pbuffer, pbuffer, context));
        glClear (0x00004000);       // GL_COLOR_BUFFER_BIT
        glFinish();
        glXMakeContextCurrent (display, None, None, nullptr);
        glXDestroyContext (display, context);
        glXDestroyPbuffer (display, pbuffer);
        EXPECT_GT (trap.getErrorCount(), 0);
        EXPECT_EQ (trap.getFirstErrorCode(), BadMatch);
    }

    auto* chosen = static_cast<GLXFBConfig> (TaOglDriverWarmUp::choosePbufferConfig (display));
    ASSERT_NE (chosen, nullptr);
    const auto [bufferSize, visualDepth] = depths (chosen);
    EXPECT_TRUE (visualDepth == 0 || visualDepth == bufferSize) << bufferSize << "-bit buffer, " << visualDepth << "-bit visual";

    EXPECT_EQ (TaOglDriverWarmUp::run (display), TaOglDriverWarmUp::Availability::available);
    EXPECT_TRUE (HostErrorHandler::reached().empty()) << HostErrorHandler::describe();
}

// A driver that raises X errors: Xvfb refuses indirect GLX, which LIBGL_ALWAYS_INDIRECT asks for
// on a connection whose GLX is set up after it was set.
TEST (OglDriverWarmUp, ADriverThatRaisesXErrorsFailsTheFirstUseAndTheHostSeesNone)
{
    juce::Desktop::getInstance().getDisplays();
    HostErrorHandler hostHandler;
    ::setenv ("LIBGL_ALWAYS_INDIRECT", "1", 1);
    Connection indirect;
    ASSERT_NE (indirect.display, nullptr);

    EXPECT_EQ (TaOglDriverWarmUp::run (indirect.display), TaOglDriverWarmUp::Availability::noContext);
    XSync (indirect.display, False);
    ::unsetenv ("LIBGL_ALWAYS_INDIRECT");
    EXPECT_TRUE (HostErrorHandler::reached().empty()) << HostErrorHandler::describe();
}

TEST (OglDriverWarmUp, TheFirstSurfaceOfAProcessReachesTheHostWithNoXError)
{
    HostErrorHandler hostHandler;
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
    EXPECT_TRUE (HostErrorHandler::reached().empty()) << HostErrorHandler::describe();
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
        showASurface();
        const int firstUses = TaOglDriverWarmUp::getRunCount();
        if (firstUses != 1)
            tatest::giveUpProcessEnd ("the first surface made no first use");

        between.happens();
        showASurface();

        const int newFirstUses = TaOglDriverWarmUp::getRunCount() - firstUses;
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
