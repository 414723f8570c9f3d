// X errors of guarded connections, under Xvfb: the guard keeps every error of JUCE's own
// connection, and of one of ours it was put on (the GL driver's first use's), from the process's
// X error handler, which the host owns (Xlib's default handler and a GTK host's end the process
// at the first), whatever handler the host sets meanwhile; it writes JUCE's connection's errors
// to the log from the message thread, at most one line per kind and second; a surface whose
// window another client destroys ends its drawing.
#include "ProcessEndSupport.h"

#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"
#include "support/DeadlockWatchdog.h"
#include "support/HostXErrorHandler.h"
#include "support/TaLogCapture.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib's hook for one error code of one connection (Xlibint.h), as another library sets it.
using WireErrorHook = Bool (*) (Display*, XErrorEvent*, xError*);
extern "C" WireErrorHook XESetWireToError (Display*, int, WireErrorHook);

namespace
{
using oglend::AnimatedChild;

constexpr Window noSuchWindow = (Window) 0x7ffffff0;
constexpr long long raiseForMs = 2200;
constexpr const char* caughtMark = "X error caught on JUCE's X connection";

/** The host's handler as Xlib's default one behaves: the process ends at the first error that
    reaches it (with a line that says so, and status 1). */
int endTheProcess (Display*, XErrorEvent* event)
{
    std::printf ("an X error reached the process's handler: error %d, request %d.%d\n",
                 (int) event->error_code, (int) event->request_code, (int) event->minor_code);
    std::fflush (stdout);
    std::_Exit (1);
}

/** The log's lines, with whether the message thread wrote them. */
class ThreadNotingLog : public juce::Logger
{
public:
    ThreadNotingLog() : m_previous (juce::Logger::getCurrentLogger())   { juce::Logger::setCurrentLogger (this); }
    ~ThreadNotingLog() override                                          { juce::Logger::setCurrentLogger (m_previous); }

    struct Line
    {
        juce::String text;
        bool onMessageThread;
    };

    std::vector<Line> lines() const
    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        return m_lines;
    }

protected:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (m_mutex);
        m_lines.push_back ({ message, juce::MessageManager::existsAndIsCurrentThread() });
    }

private:
    juce::Logger* m_previous;
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

/** Where a child raises its errors on JUCE's connection. */
struct RaisePoint
{
    enum class From { messageThread, renderThread, hostThread, displayOpenedAgain };
    const char* name;
    From from;
    const char* request;        // the failing request's name in the log line
};

using From = RaisePoint::From;

const RaisePoint raisePoints[] = {
    { "raised on the message thread, the connection locked as JUCE locks it", From::messageThread,      "X_MapWindow" },
    { "raised on the render thread, inside frames",                           From::renderThread,       "X_UnmapWindow" },
    { "raised on a host's thread that sets its handler again and again",     From::hostThread,         "X_ConfigureWindow" },
    { "raised on a display JUCE opened anew",                                 From::displayOpenedAgain, "X_MapWindow" },
};

/** The guard's lines of one request's BadWindow, and the errors they count together. */
struct KindLines
{
    int lines = 0, counted = 0, offTheMessageThread = 0;
};

KindLines linesOf (const ThreadNotingLog& log, const char* request)
{
    KindLines kind;
    for (const auto& line : log.lines())
        if (line.text.contains (caughtMark) && line.text.contains ("BadWindow") && line.text.contains (juce::String (request) + " ("))
        {
            ++kind.lines;
            kind.counted += line.text.fromLastOccurrenceOf (", ", false, false).upToFirstOccurrenceOf (" time", false, false).getIntValue();
            kind.offTheMessageThread += line.onMessageThread ? 0 : 1;
        }
    return kind;
}

[[noreturn]] void raiseAndLog (const RaisePoint& point)
{
    tatest::removeScratchHomeAtExit();
    ThreadNotingLog log;

    if (point.from == From::displayOpenedAgain)
        oglend::openJucesDisplayAgain();
    AnimatedChild* animations[2] = {};
    oglend::openTwoAnimatedSurfaces (animations);
    auto* display = static_cast<Display*> (TaOglDriverWarmUp::getJuceDisplay());
    XSetErrorHandler (endTheProcess);

    std::atomic<int> raised { 0 };
    const auto start = oglend::steadyMs();
    const auto raising = [start] { return oglend::steadyMs() < start + raiseForMs; };

    switch (point.from)
    {
        case From::messageThread:
        case From::displayOpenedAgain:
            oglend::dispatchUntil ([&]
            {
                XLockDisplay (display);
                XMapWindow (display, noSuchWindow);
                XSync (display, False);
                XUnlockDisplay (display);
                ++raised;
                return ! raising();
            });
            break;

        case From::renderThread:
            animations[0]->setOnPaint ([&]
            {
                if (raising())
                {
                    XUnmapWindow (display, noSuchWindow);
                    XSync (display, False);
                    ++raised;
                }
            });
            oglend::dispatchUntil ([&] { return ! raising(); });
            animations[0]->setOnPaint (nullptr);
            break;

        case From::hostThread:
        {
            std::thread host ([&]
            {
                while (raising())
                {
                    XSetErrorHandler (endTheProcess);
                    XRaiseWindow (display, noSuchWindow);
                    XSync (display, False);
                    ++raised;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
            oglend::dispatchUntil ([&] { return ! raising(); });
            host.join();
            break;
        }
    }

    if (raised.load() == 0)
        tatest::giveUpProcessEnd ("no error was raised");

    // Every error reaches the log: the last kind's line once its second has passed.
    const auto logged = [&] { return linesOf (log, point.request).counted >= raised.load(); };
    const auto until = oglend::steadyMs() + 60000;
    oglend::dispatchUntil ([&] { return logged() || oglend::steadyMs() > until; });

    const auto kind = linesOf (log, point.request);
    const auto elapsedMs = oglend::steadyMs() - start;
    std::printf ("%d errors raised, %d counted in %d line(s) over %lld ms\n", raised.load(), kind.counted, kind.lines, elapsedMs);
    if (kind.counted != raised.load())
        tatest::giveUpProcessEnd ("the log's lines do not count every error raised");
    if (kind.lines > 1 + (int) (elapsedMs / 1000))
        tatest::giveUpProcessEnd ("more than one line per second for the kind");
    if (kind.offTheMessageThread != 0)
        tatest::giveUpProcessEnd ("a line was written off the message thread (inside Xlib's hook)");

    oglend::stopSoftwarePaints();
    tatest::endProcessNow();
}

/** A drawn child that asks for the next frame from every frame: the surface draws on. */
struct Drawing : public LambdaChild
{
    Drawing()
    {
        setBounds (0, 0, 64, 64);
        m_paint = [] (LambdaChild& self) { self.requestFrame(); };
    }
};

/** The windows inside `window`, as the server has them (a connection of the test's own). */
std::vector<Window> childrenOf (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
        found.assign (children, children + count);
    if (children != nullptr)
        XFree (children);
    return found;
}

/** A small editor shown on JUCE's X connection until it has drawn two frames. */
struct ShownOnJucesDisplay
{
    LambdaChild child;
    ShownEditor shown;

    /** JUCE's display once the editor has drawn, or nullptr. */
    Display* show()
    {
        child.setBounds (0, 0, 40, 40);
        shown.show (child);
        return shown.waitForFrames (2) ? static_cast<Display*> (TaOglDriverWarmUp::getJuceDisplay()) : nullptr;
    }
};

/** Which window of a drawing editor another client destroys. */
struct DestroyedWindow
{
    const char* name;
    bool theEditorsWindow;      // else the context's window inside it
};

const DestroyedWindow destroyedWindows[] = {
    { "the context's window", false },
    { "the editor's window (the context's with it)", true },
};

/** A connection of the test's own to the X server, closed as it goes. */
struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection() { if (display != nullptr) XCloseDisplay (display); }
    Display* display;
};

/** Asks the server to map a window that does not exist: a BadWindow error. */
void raiseBadWindow (Display* display)
{
    XMapWindow (display, noSuchWindow);
}

/** Every error that reached the host's handler, or one a host's thread set later, with its
    connection. */
class Reached
{
public:
    enum Handler { host, later };

    static void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        errors().clear();
    }

    /** The errors of `display` that reached `handler` (any handler: -1). */
    static int count (int handler, Display* display)
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return (int) std::count_if (errors().begin(), errors().end(), [&] (const Error& e)
        {
            return (handler < 0 || e.handler == handler) && e.display == display;
        });
    }

    static std::string describe()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        std::string text;
        for (const auto& e : errors())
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
    struct Error
    {
        int handler;
        Display* display;
        int errorCode, requestCode;
    };

    static std::mutex& mutex()                 { static std::mutex m; return m; }
    static std::vector<Error>& errors()        { static std::vector<Error> e; return e; }
};

/** The host's handler while it lives (Reached::host), with nothing reached yet. */
struct RecordingHost
{
    RecordingHost()     { Reached::clear(); previous = XSetErrorHandler (Reached::record<Reached::host>); }
    ~RecordingHost()    { XSetErrorHandler (previous); }
    XErrorHandler previous;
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

/** When a host's thread moves the process's handler, around a guarded connection's life. */
enum class At { beforeTheGuard, whileItIsGuarded, afterItsClose, never };

struct HandlerMove
{
    const char* name;
    At setsOrSaves;         // sets its own handler (saving what it replaces)
    At restores;            // puts back the handler it saved; never: its own stays
};

const HandlerMove handlerMoves[] = {
    { "a host's thread sets its handler while the connection is guarded",        At::whileItIsGuarded, At::never },
    { "a thread saves and restores the handler across the guard's start",        At::beforeTheGuard,   At::whileItIsGuarded },
    { "a thread saves and restores the handler across the connection's close",   At::whileItIsGuarded, At::afterItsClose },
    { "a thread saves and restores the handler around the connection's life",    At::beforeTheGuard,   At::afterItsClose },
};

/** GLX's error base on `display` (its extension's own error codes begin there). */
int glxErrorBase (Display* display)
{
    int errorBase = 0, eventBase = 0;
    return glXQueryExtension (display, &errorBase, &eventBase) ? errorBase : -1;
}

/** An X error of each kind the GL driver raises on its connection: the core protocol's, and the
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
      [] (Display* d) { return glxErrorBase (d) + 10; } },     // GLXBadPbuffer (glxproto.h)
};

/** Another library's hook for BadWindow on a connection: counts what reaches it, takes it while
    told to (as a library that handles its own requests' errors), else hands it on to what it
    replaced. */
template <int which>
struct LibraryHook
{
    static inline WireErrorHook replaced = nullptr;
    static inline std::atomic<int> calls { 0 };
    static inline std::atomic<bool> takes { false };

    static Bool hook (Display* display, XErrorEvent* event, xError* wire)
    {
        ++calls;
        if (takes.load())
            return False;
        return replaced != nullptr ? replaced (display, event, wire) : True;
    }

    static void set (Display* display)          { replaced = XESetWireToError (display, BadWindow, hook); }
    static void takeAway (Display* display)     { XESetWireToError (display, BadWindow, replaced); }
};
} // namespace

TEST (OglXErrorGuard, NoErrorOfJucesConnectionReachesTheProcessesHandlerAndTheLogHasALinePerKindAndSecondAtMost)
{
    tatest::expectEveryEndPointEndsCleanly (raisePoints, raiseAndLog);
}

namespace
{
/** Connections closed and opened again, each guarded, an error raised on each: JUCE's display
    (closed and opened as JUCE shuts down and starts again), or connections of the test's own
    (as the GL driver's first use opens its own), more of them than the guard has places. */
struct Reopening
{
    const char* name;
    bool jucesDisplay;
    int times;
};

const Reopening reopenings[] = {
    { "a connection of ours opened, guarded and closed twenty times, an error raised on each", false, 20 },
    { "JUCE's display closed and opened again eight times, an error raised on each",           true,  8 },
};

#if defined (__SANITIZE_ADDRESS__)
constexpr bool addressSanitizerBuild = true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
constexpr bool addressSanitizerBuild = true;
 #else
constexpr bool addressSanitizerBuild = false;
 #endif
#else
constexpr bool addressSanitizerBuild = false;
#endif

[[noreturn]] void reopenAndRaise (const Reopening& reopening)
{
    tatest::removeScratchHomeAtExit();
    XSetErrorHandler (endTheProcess);
    std::vector<Display*> seen;
    int cameBack = 0;
    for (int i = 0; i < reopening.times; ++i)
    {
        Display* display = nullptr;
        if (reopening.jucesDisplay)
        {
            juce::Desktop::getInstance().getDisplays();
            display = static_cast<Display*> (TaOglDriverWarmUp::getJuceDisplay());
            TaJuceXErrorGuard::guardJucesDisplay();         // as an instance or a surface is made
        }
        else if ((display = XOpenDisplay (nullptr)) != nullptr)
        {
            TaJuceXErrorGuard::guardConnection (display);    // as the GL driver's first use does
        }
        if (display == nullptr)
            tatest::giveUpProcessEnd ("no display was opened");
        cameBack += std::find (seen.begin(), seen.end(), display) != seen.end() ? 1 : 0;
        seen.push_back (display);

        const auto caught = TaJuceXErrorGuard::getErrors (display).caught;
        XMapWindow (display, noSuchWindow);
        XSync (display, False);
        if (TaJuceXErrorGuard::getErrors (display).caught != caught + 1)
            tatest::giveUpProcessEnd ("the error was not the guard's");

        if (reopening.jucesDisplay)
        {
            juce::shutdownJuce_GUI();
            juce::initialiseJuce_GUI();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }
        else
        {
            XCloseDisplay (display);
        }
    }
    std::printf ("%d of %d came back at an address seen before\n", cameBack, reopening.times);
    // They do in the release build (the C library hands a freed block back at once); the
    // address sanitizer's allocator does not, there the case is left to the release stage.
    if (cameBack == 0 && ! addressSanitizerBuild)
        tatest::giveUpProcessEnd ("no connection came back at an address seen before");
    tatest::endProcessNow();
}
}

// A connection that closes gives its place in the guard back: each connection opened anew is
// guarded anew, more of them than the guard has places, also one that comes back at the address
// of one closed before (it is not taken for that one, guarded already).
TEST (OglXErrorGuard, EveryConnectionOpenedAnewIsGuardedThoughItComesBackAtAnAddressSeenBefore)
{
    for (const auto& run : tatest::runEveryEndPoint (reopenings, reopenAndRaise))
        tatest::expectEndedCleanly (run);
}

// A connection of ours (the GL driver's first use's) guarded: from then on its errors, core and
// GLX alike, stop there, counted for it alone; every other connection's reach the process's
// handler as ever, and JUCE's display's totals (the log's lines, the window watch) are not its.
TEST (OglXErrorGuard, AGuardedConnectionsErrorsStopThereAndOtherConnectionsReachTheHost)
{
    RecordingHost host;
    Connection guarded, other;
    ASSERT_NE (guarded.display, nullptr);
    ASSERT_NE (other.display, nullptr);
    const auto caughtOnJuces = TaJuceXErrorGuard::getCaughtCount();
    const auto missingOnJuces = TaJuceXErrorGuard::getMissingWindowCount();

    raiseBadWindow (guarded.display);       // before the guard: the host's
    XSync (guarded.display, False);
    TaJuceXErrorGuard::guardConnection (guarded.display);
    TaJuceXErrorGuard::guardConnection (guarded.display);       // again, as JUCE's at every tick
    EXPECT_TRUE (TaJuceXErrorGuard::isGuarding (guarded.display));
    EXPECT_FALSE (TaJuceXErrorGuard::isGuarding (other.display));
    EXPECT_EQ (TaJuceXErrorGuard::getErrors (guarded.display).caught, 0u);

    raiseBadWindow (guarded.display);
    XUnmapWindow (guarded.display, noSuchWindow);
    raiseBadWindow (other.display);
    XSync (other.display, False);

    const auto errors = TaJuceXErrorGuard::getErrors (guarded.display);
    EXPECT_EQ (errors.caught, 2u);
    EXPECT_EQ (errors.firstErrorCode, BadWindow);
    EXPECT_EQ (errors.firstRequestCode, X_MapWindow);
    EXPECT_EQ (TaJuceXErrorGuard::getErrors (other.display).caught, 0u);
    EXPECT_EQ (Reached::count (Reached::host, guarded.display), 1) << Reached::describe();
    EXPECT_EQ (Reached::count (Reached::host, other.display), 1) << Reached::describe();
    EXPECT_EQ (TaJuceXErrorGuard::getCaughtCount(), caughtOnJuces);
    EXPECT_EQ (TaJuceXErrorGuard::getMissingWindowCount(), missingOnJuces);

    for (const auto& error : raisedErrors)
    {
        SCOPED_TRACE (error.name);
        Connection fresh;
        ASSERT_NE (fresh.display, nullptr);
        ASSERT_GT (glxErrorBase (fresh.display), 0);
        TaJuceXErrorGuard::guardConnection (fresh.display);
        error.raise (fresh.display);
        const auto caught = TaJuceXErrorGuard::getErrors (fresh.display);
        EXPECT_EQ (caught.caught, 1u);
        EXPECT_EQ (caught.firstErrorCode, error.code (fresh.display));
        EXPECT_EQ (Reached::count (-1, fresh.display), 0) << Reached::describe();
    }
}

// The guard never touches the process's handler: whatever a host's thread sets, or saves and
// puts back, across the guard's start and the connection's close stays, and gets every error of
// a connection that is not guarded (one opened after that close too, at whatever address), never
// one of the guarded connection.
TEST (OglXErrorGuard, TheHandlerAHostsThreadSetsMeanwhileIsNeverTouched)
{
    Connection other;
    ASSERT_NE (other.display, nullptr);

    for (const auto& move : handlerMoves)
    {
        SCOPED_TRACE (move.name);
        RecordingHost host;
        HostThread thread;
        XErrorHandler saved = nullptr;
        const auto moveAt = [&] (At moment)
        {
            if (move.setsOrSaves == moment)
                thread.run ([&saved] { saved = XSetErrorHandler (Reached::record<Reached::later>); });
            if (move.restores == moment)
                thread.run ([&saved] { XSetErrorHandler (saved); });
        };
        const auto handlerLeft = move.restores == At::never ? Reached::later : Reached::host;

        moveAt (At::beforeTheGuard);
        {
            Connection guarded;
            ASSERT_NE (guarded.display, nullptr);
            TaJuceXErrorGuard::guardConnection (guarded.display);
            moveAt (At::whileItIsGuarded);
            raiseBadWindow (guarded.display);
            raiseBadWindow (other.display);
            XSync (other.display, False);
            EXPECT_EQ (TaJuceXErrorGuard::getErrors (guarded.display).caught, 1u);
            EXPECT_EQ (Reached::count (-1, guarded.display), 0) << "the guard's error reached a handler\n" << Reached::describe();
            EXPECT_EQ (Reached::count (-1, other.display), 1) << Reached::describe();
        }
        moveAt (At::afterItsClose);

        Reached::clear();
        Connection next;
        ASSERT_NE (next.display, nullptr);
        EXPECT_FALSE (TaJuceXErrorGuard::isGuarding (next.display));
        raiseBadWindow (next.display);
        raiseBadWindow (other.display);
        XSync (next.display, False);
        XSync (other.display, False);
        EXPECT_EQ (Reached::count (handlerLeft, next.display), 1) << Reached::describe();
        EXPECT_EQ (Reached::count (handlerLeft, other.display), 1) << Reached::describe();

        if (move.restores == At::never)
            thread.run ([&saved] { XSetErrorHandler (saved); });
    }
}

// Another library's hook on the connection before the guard's is asked first (an error it takes
// is its own); one set on top of the guard's hands on to it and keeps working, also once taken
// away again.
TEST (OglXErrorGuard, AHookSetBeforeTheGuardsIsAskedFirstAndOneSetOnTopOfItKeepsWorking)
{
    using Beneath = LibraryHook<0>;
    using OnTop = LibraryHook<1>;
    RecordingHost host;
    Connection guarded;
    ASSERT_NE (guarded.display, nullptr);

    Beneath::set (guarded.display);
    TaJuceXErrorGuard::guardConnection (guarded.display);
    const auto raiseAndExpect = [&] (std::uint64_t caught, int beneathCalls, int onTopCalls)
    {
        raiseBadWindow (guarded.display);
        EXPECT_EQ (TaJuceXErrorGuard::getErrors (guarded.display).caught, caught);
        EXPECT_EQ (Beneath::calls.load(), beneathCalls);
        EXPECT_EQ (OnTop::calls.load(), onTopCalls);
    };

    raiseAndExpect (1, 1, 0);
    Beneath::takes = true;
    raiseAndExpect (1, 2, 0);
    Beneath::takes = false;

    OnTop::set (guarded.display);
    raiseAndExpect (2, 3, 1);
    OnTop::takeAway (guarded.display);
    raiseAndExpect (3, 4, 1);
    EXPECT_EQ (Reached::count (-1, guarded.display), 0) << Reached::describe();
}

TEST (OglXErrorGuard, AFailedSharedMemoryAttachStillGoesToTheHandlerSetAroundIt)
{
    // JUCE (XSHMHelpers::isShmAvailable) and Mesa's software driver learn whether the server
    // reaches their shared memory from a handler of their own around an attach and a sync.
    for (const bool juces : { true, false })
    {
        SCOPED_TRACE (juces ? "JUCE's display, an editor shown on it" : "a connection of ours, guarded");
        std::optional<ShownOnJucesDisplay> editor;
        Connection own;
        Display* display = own.display;
        if (juces)
            display = editor.emplace().show();
        else
            TaJuceXErrorGuard::guardConnection (display);
        ASSERT_NE (display, nullptr);
        ASSERT_TRUE (TaJuceXErrorGuard::isGuarding (display));
        ASSERT_TRUE (XShmQueryExtension (display));

        tatest::HostXErrorHandler host;
        static std::atomic<int> seenAroundTheAttach { 0 }, attachErrors { 0 };
        seenAroundTheAttach = 0;
        attachErrors = 0;
        const auto caughtBefore = TaJuceXErrorGuard::getErrors (display).caught;
        {
            XLockDisplay (display);
            const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent* e)
            {
                ++seenAroundTheAttach;
                attachErrors += e->request_code >= 128 ? 1 : 0;
                return 0;
            });
            XShmSegmentInfo segment {};
            segment.shmid = -1;
            segment.shmseg = XAllocID (display);
            XShmAttach (display, &segment);
            XMapWindow (display, noSuchWindow);     // any other error meanwhile stays the guard's
            XSync (display, False);
            XSetErrorHandler (previous);
            XUnlockDisplay (display);
        }
        EXPECT_EQ (seenAroundTheAttach.load(), 1);
        EXPECT_EQ (attachErrors.load(), 1);
        EXPECT_EQ (TaJuceXErrorGuard::getErrors (display).caught, caughtBefore + 1);
        EXPECT_TRUE (host.reached().empty()) << host.describe();
    }
}

// Connections guarded and closed one after another (more than the guard has places) while a
// thread raises errors on each (as JUCE's render thread shares JUCE's connection) and another on
// a connection that is never guarded: every error of a guarded connection raised once its guard
// was on is caught, none is lost (caught, or the host's before the guard), and every error of
// the other connection, and of one opened after them all, reaches the host.
TEST (OglXErrorGuard, StressConnectionsGuardedAndClosedWhileThreadsRaiseErrorsOnThemAndOthers)
{
    DeadlockWatchdog watchdog ("StressConnectionsGuardedAndClosedWhileThreadsRaiseErrorsOnThemAndOthers");
    RecordingHost host;
    Connection unguarded;
    ASSERT_NE (unguarded.display, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> raisedOnUnguarded { 0 };
    std::thread onUnguarded ([&]
    {
        while (! stop.load())
        {
            raiseBadWindow (unguarded.display);
            XSync (unguarded.display, False);
            ++raisedOnUnguarded;
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        Connection guarded;
        if (guarded.display == nullptr)
        {
            ADD_FAILURE() << "no connection";
            break;
        }
        const int reachedBefore = Reached::count (Reached::host, guarded.display);     // an address seen before

        std::atomic<bool> isGuarded { false }, roundEnds { false };
        std::atomic<int> raised { 0 }, raisedOnceGuarded { 0 };
        std::thread onGuarded ([&]
        {
            while (! roundEnds.load())
            {
                const bool guardWasOn = isGuarded.load();
                raiseBadWindow (guarded.display);
                XSync (guarded.display, False);
                ++raised;
                raisedOnceGuarded += guardWasOn ? 1 : 0;
            }
        });
        while (raised.load() == 0)
            std::this_thread::yield();

        TaJuceXErrorGuard::guardConnection (guarded.display);
        isGuarded = true;
        raiseBadWindow (guarded.display);
        while (raisedOnceGuarded.load() < 2)
            std::this_thread::yield();
        roundEnds = true;
        onGuarded.join();

        const auto caught = (int) TaJuceXErrorGuard::getErrors (guarded.display).caught;
        EXPECT_GE (caught, raisedOnceGuarded.load() + 1);
        EXPECT_EQ (caught + Reached::count (Reached::host, guarded.display) - reachedBefore, raised.load() + 1);
    }
    stop = true;
    onUnguarded.join();
    EXPECT_EQ (Reached::count (Reached::host, unguarded.display), raisedOnUnguarded.load());

    Connection after;
    ASSERT_NE (after.display, nullptr);
    const int before = Reached::count (Reached::host, after.display);
    raiseBadWindow (after.display);
    XSync (after.display, False);
    EXPECT_EQ (Reached::count (Reached::host, after.display), before + 1);
}

TEST (OglWindowWatch, ASurfaceWhoseWindowAnotherClientDestroysEndsItsDrawing)
{
    for (const auto& destroyed : destroyedWindows)
    {
        SCOPED_TRACE (destroyed.name);
        tatest::LogCapture log;
        tatest::HostXErrorHandler host;
        Drawing child;
        ShownEditor shown;
        shown.show (child);
        ASSERT_TRUE (shown.waitForFrames (3));
        auto& surface = shown.editor.m_surface;
        ASSERT_TRUE (surface.getContext().isAttached());

        auto* other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);
        const auto editorsWindow = (Window) reinterpret_cast<juce::pointer_sized_uint> (shown.editor.getPeer()->getNativeHandle());
        const auto inside = childrenOf (other, editorsWindow);
        ASSERT_EQ (inside.size(), 1u) << "the context's window inside the editor's";
        XDestroyWindow (other, destroyed.theEditorsWindow ? editorsWindow : inside.front());
        XSync (other, False);
        XCloseDisplay (other);

        // The surface finds out at a blank of its window, from the errors the frames raise.
        EXPECT_TRUE (waitUntil ([&] { return ! surface.getContext().isAttached(); })) << "the context was not detached";
        const auto frames = surface.getNumRenderedFrames();
        const auto ticks = surface.getFramePacer().getNumTicks();
        EXPECT_TRUE (waitUntil ([&] { return surface.getFramePacer().getNumTicks() > ticks + 10; }));
        EXPECT_EQ (surface.getNumRenderedFrames(), frames) << "frames drawn after the drawing ended";
        EXPECT_TRUE (log.contains ("its drawing ends")) << log.all();
        EXPECT_TRUE (host.reached().empty()) << host.describe();
    }
}

TEST (OglWindowWatch, ASurfaceTakenOffItsWindowAndPutOnANewOneDrawsOn)
{
    // JUCE lets the context and its window go as the editor leaves its window, and makes new
    // ones on the next: the windows JUCE destroyed itself are not ones that went under the
    // surface (the old context's window went with the old peer's, and JUCE's own destroy of it
    // then fails: an error that names a missing window).
    Drawing child;
    ShownEditor shown;
    shown.show (child);
    ASSERT_TRUE (shown.waitForFrames (3));
    auto& surface = shown.editor.m_surface;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const auto missingBefore = TaJuceXErrorGuard::getMissingWindowCount();
        shown.editor.removeFromDesktop();
        shown.editor.addToDesktop (0);
        shown.editor.setVisible (true);
        EXPECT_GT (TaJuceXErrorGuard::getMissingWindowCount(), missingBefore);

        // Blanks of the new window look at the windows; the drawing goes on.
        const auto ticks = surface.getFramePacer().getNumTicks();
        ASSERT_TRUE (waitUntil ([&] { return surface.getFramePacer().getNumTicks() > ticks + 10; }));
        EXPECT_TRUE (surface.getContext().isAttached());
        EXPECT_TRUE (shown.waitForFrames (3)) << "no frame drawn on the new window";
    }
}
