// X errors of JUCE's own connection, under Xvfb: the guard on that connection keeps every one
// of them from the process's X error handler, which the host owns (Xlib's default handler and a
// GTK host's end the process at the first), and writes them to the log from the message thread,
// at most one line per kind and second; a surface whose window another client destroys ends its
// drawing.
#include "ProcessEndSupport.h"

#include "ta_juce_helpers/opengl/TaOglXErrorTrap.h"
#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"
#include "support/HostXErrorHandler.h"
#include "support/TaLogCapture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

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
            animations[0]->onPaint = [&]
            {
                if (raising())
                {
                    XUnmapWindow (display, noSuchWindow);
                    XSync (display, False);
                    ++raised;
                }
            };
            oglend::dispatchUntil ([&] { return ! raising(); });
            animations[0]->onPaint = nullptr;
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
} // namespace

TEST (OglXErrorGuard, NoErrorOfJucesConnectionReachesTheProcessesHandlerAndTheLogHasALinePerKindAndSecondAtMost)
{
    tatest::expectEveryEndPointEndsCleanly (raisePoints, raiseAndLog);
}

namespace
{
const struct { const char* name; } reopenings[] = {
    { "JUCE's display closed and opened again eight times, an error raised on each" },
};
}

// A display that JUCE closes gives its place in the guard back: each display JUCE opens anew is
// guarded anew, more of them than the guard has places, also one that comes back at the address
// of one closed before (it is not taken for that one, guarded already).
TEST (OglXErrorGuard, EveryDisplayJuceOpensAnewIsGuardedThoughItComesBackAtAnAddressSeenBefore)
{
    const auto runChild = [] (const auto&)
    {
        tatest::removeScratchHomeAtExit();
        XSetErrorHandler (endTheProcess);
        std::vector<Display*> seen;
        int cameBack = 0;
        for (int i = 0; i < 8; ++i)
        {
            juce::Desktop::getInstance().getDisplays();
            auto* display = static_cast<Display*> (TaOglDriverWarmUp::getJuceDisplay());
            if (display == nullptr)
                tatest::giveUpProcessEnd ("JUCE opened no display");
            cameBack += std::find (seen.begin(), seen.end(), display) != seen.end() ? 1 : 0;
            seen.push_back (display);

            TaJuceXErrorGuard::guardJucesDisplay();     // as an instance or a surface is made
            const auto caught = TaJuceXErrorGuard::getCaughtCount();
            XMapWindow (display, noSuchWindow);
            XSync (display, False);
            if (TaJuceXErrorGuard::getCaughtCount() != caught + 1)
                tatest::giveUpProcessEnd ("the error was not the guard's");

            juce::shutdownJuce_GUI();
            juce::initialiseJuce_GUI();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }
        std::printf ("%d of 8 displays came back at an address seen before\n", cameBack);
        if (cameBack == 0)
            tatest::giveUpProcessEnd ("no display came back at an address seen before");
        tatest::endProcessNow();
    };
    if (const int child = tatest::processEndChildIndex(); child >= 0)
        runChild (reopenings[0]);

    // A freed connection's memory comes back at once (the address sanitizer's build holds freed
    // blocks back otherwise).
    const char* asan = std::getenv ("ASAN_OPTIONS");
    const std::string options = "ASAN_OPTIONS=" + std::string (asan != nullptr ? asan : "")
                              + ":detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    for (const auto& run : tatest::runProcessEnds ({ reopenings[0].name }, tatest::processend::endBoundMs, 120000, { { options } }))
        tatest::expectEndedCleanly (run);
}

TEST (OglXErrorGuard, AFailedSharedMemoryAttachStillGoesToTheHandlerSetAroundIt)
{
    // JUCE (XSHMHelpers::isShmAvailable) and Mesa's software driver learn whether the server
    // reaches their shared memory from a handler of their own around an attach and a sync.
    ShownOnJucesDisplay editor;
    auto* display = editor.show();
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (TaJuceXErrorGuard::isGuarding (display));
    ASSERT_TRUE (XShmQueryExtension (display));

    tatest::HostXErrorHandler host;
    static std::atomic<int> seenAroundTheAttach { 0 }, attachErrors { 0 };
    seenAroundTheAttach = 0;
    attachErrors = 0;
    const auto caughtBefore = TaJuceXErrorGuard::getCaughtCount();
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
    EXPECT_EQ (TaJuceXErrorGuard::getCaughtCount(), caughtBefore + 1);
    EXPECT_TRUE (host.reached().empty()) << host.describe();
}

TEST (OglXErrorGuard, ATrapOnJucesConnectionCountsWhileItLivesAndTheGuardTakesOverAgainAfterIt)
{
    ShownOnJucesDisplay editor;
    auto* display = editor.show();
    ASSERT_NE (display, nullptr);
    tatest::HostXErrorHandler host;

    const auto caughtBefore = TaJuceXErrorGuard::getCaughtCount();
    {
        TaOglXErrorTrap trap (display);
        XMapWindow (display, noSuchWindow);
        EXPECT_EQ (trap.getErrorCount(), 1);
    }
    EXPECT_EQ (TaJuceXErrorGuard::getCaughtCount(), caughtBefore);

    XMapWindow (display, noSuchWindow);
    ta_test::syncDisplay (display);
    EXPECT_EQ (TaJuceXErrorGuard::getCaughtCount(), caughtBefore + 1);
    EXPECT_TRUE (host.reached().empty()) << host.describe();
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
