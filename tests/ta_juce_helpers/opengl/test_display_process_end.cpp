// A process that ends while its surfaces are open (a host that calls exit() with editors
// open): JUCE's render thread must not go on drawing, nor JUCE detach a context, while exit()
// destroys the static objects (JUCE's record of the thread's current context, the GL driver's
// and LLVM's state). Each child process opens its surfaces and calls exit() at its moment:
// while animations draw, during the first frames of the process (also on JUCE's display closed
// and opened again), before a host's own exit clean-up closes the editors, and while a library
// loads on another thread.
#include "ProcessEndSupport.h"

#include "ta_juce_helpers/core/TaJuceProcessEnd.h"
#include "ta_juce_helpers/opengl/TaOglExitGate.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
using namespace oglend;

//==============================================================================
/** Where a child with animations drawing calls exit(). */
struct EndPoint
{
    const char* name;
    bool asAFrameDraws;         // else just after a frame, the next one asked for
    bool fromAnotherThread;     // else on the message thread
    bool loopRunning;           // with exit() from another thread: the message thread dispatches on
};

const EndPoint endPoints[] = {
    { "on the message thread as a frame draws",                 true,  false, false },
    { "on the message thread between frames",                   false, false, false },
    { "from another thread as a frame draws, the loop running", true,  true,  true },
    { "from another thread between frames, the loop running",   false, true,  true },
    { "from another thread after a frame, the loop stopped",    false, true,  false },
};

[[noreturn]] void runChild (const EndPoint& point)
{
    removeScratchHome();

    // Two surfaces on JUCE's shared render thread, open when the process ends.
    static AnimatedChild* animations[2];
    openTwoAnimatedSurfaces (animations);

    static const EndPoint* const at = &point;
    static const auto isTheMoment = []
    {
        static int seen[2] = { animations[0]->frames, animations[1]->frames };
        const bool painting = animations[0]->painting || animations[1]->painting;
        if (at->asAFrameDraws)
            return painting;
        for (int i = 0; i < 2; ++i)
            if (animations[i]->frames != seen[i] && ! painting)
                return true;
        return false;
    };

    if (! point.fromAnotherThread)
    {
        if (! waitUntil (isTheMoment))
            tatest::giveUpProcessEnd ("the moment never came");
        tatest::endProcessNow();
    }

    // 1: the loop is to stop; 2: it has stopped (a loop that does not run on).
    static std::atomic<int> stage { 0 };
    stopSoftwarePaints();
    std::thread ([]
    {
        while (! isTheMoment())
            std::this_thread::yield();
        if (! at->loopRunning)
        {
            stage = 1;
            while (stage.load() != 2)
                std::this_thread::yield();
        }
        tatest::endProcessNow();
    }).detach();

    if (point.loopRunning)
        dispatchForGood();

    dispatchUntil ([] { return stage.load() == 1; });
    stage = 2;
    sleepForGood();
}

//==============================================================================
/** A moment of the process's first frames, counted from the open of its first surface. */
struct FirstFramesPoint
{
    enum class From { messageThread, anotherThread, aFrame };

    const char* name;
    int msAfterOpen;
    From from;
    bool displayOpenedAgain;     // every surface gone first, JUCE's display closed; then a new one
};

using From = FirstFramesPoint::From;

const FirstFramesPoint firstFramesOnTheMessageThread[] = {
    { "on the message thread as the first surface opens",                     0,   From::messageThread, false },
    { "on the message thread 10 ms after the first surface opened",           10,  From::messageThread, false },
    { "on the message thread 30 ms after the first surface opened",           30,  From::messageThread, false },
    { "on the message thread 60 ms after the first surface opened",           60,  From::messageThread, false },
    { "on the message thread 100 ms after the first surface opened",          100, From::messageThread, false },
    { "on the message thread 150 ms after the first surface opened",          150, From::messageThread, false },
    { "from the render thread, in the first frame",                           0,   From::aFrame,        false },
};

const FirstFramesPoint firstFramesFromAnotherThread[] = {
    { "from another thread, the loop running, as the first surface opens",    0,   From::anotherThread, false },
    { "from another thread, the loop running, 10 ms after the open",          10,  From::anotherThread, false },
    { "from another thread, the loop running, 30 ms after the open",          30,  From::anotherThread, false },
    { "from another thread, the loop running, 60 ms after the open",          60,  From::anotherThread, false },
    { "from another thread, the loop running, 100 ms after the open",         100, From::anotherThread, false },
    { "from another thread, the loop running, 150 ms after the open",         150, From::anotherThread, false },
};

const FirstFramesPoint firstFramesOnJucesDisplayOpenedAgain[] = {
    { "on the message thread 10 ms after an open on JUCE's display opened again", 10,  From::messageThread, true },
    { "on the message thread 30 ms after an open on JUCE's display opened again", 30,  From::messageThread, true },
    { "from another thread 10 ms after an open on JUCE's display opened again",   10,  From::anotherThread, true },
    { "from another thread 40 ms after an open on JUCE's display opened again",   40,  From::anotherThread, true },
};

[[noreturn]] void runFirstFramesChild (const FirstFramesPoint& point)
{
    removeScratchHome();
    if (point.displayOpenedAgain)
        openJucesDisplayAgain();

    static const FirstFramesPoint* const at = &point;
    static std::atomic<int> stage { 0 };        // exit() from a frame: 1 the loop is to stop, 2 stopped
    static auto* animation = new AnimatedChild();
    if (point.from == From::aFrame)
        animation->setOnPaint ([]
        {
            stage = 1;
            while (stage.load() != 2)
                std::this_thread::yield();
            tatest::endProcessNow();
        });

    // The open: an editor on the desktop, shown, its surface drawing an animation.
    static auto* shown = new ShownEditor (100, 80);
    shown->show (*animation);
    static const long long moment = steadyMs() + point.msAfterOpen;

    switch (point.from)
    {
        case From::messageThread:
            dispatchUntil ([] { return steadyMs() >= moment; });
            std::printf ("exit() %lld ms after the open, %d frames drawn\n", steadyMs() - moment + at->msAfterOpen,
                         animation->frames.load());
            tatest::endProcessNow();

        case From::anotherThread:
            std::thread ([]
            {
                std::this_thread::sleep_until (std::chrono::steady_clock::time_point (std::chrono::milliseconds (moment)));
                std::printf ("exit() %lld ms after the open, %d frames drawn\n", steadyMs() - moment + at->msAfterOpen,
                             animation->frames.load());
                tatest::endProcessNow();
            }).detach();

            // The loop reads X events until just before the moment.
            dispatchUntil ([] { return steadyMs() >= moment - 2; });
            stopSoftwarePaints();
            dispatchForGood();

        case From::aFrame:
            dispatchUntil ([] { return stage.load() == 1; });
            stage = 2;
            sleepForGood();
    }
    tatest::giveUpProcessEnd ("no such moment");
}

//==============================================================================
/** A host's own clean-up at exit that closes its editors, registered at its start (so that it
    runs after the exit handlers registered later: the process end's among them). */
struct ClosePoint
{
    enum class By { anExitHandler, theMessageThread };
    enum class Close { deletes, hides, takesOffItsWindow };

    const char* name;
    By by;
    Close close;
    const char* exitThreadName = nullptr;   // with exit() on another thread: that thread's name
};

using By = ClosePoint::By;
using Close = ClosePoint::Close;

const ClosePoint closePoints[] = {
    { "exit() on the message thread; an exit handler registered at the start deletes the editors",
      By::anExitHandler, Close::deletes },
    { "exit() on the message thread; an exit handler hides the editors' windows",
      By::anExitHandler, Close::hides },
    { "exit() on the message thread; an exit handler takes the editors off their windows",
      By::anExitHandler, Close::takesOffItsWindow },
    { "exit() on another thread, the loop running; the exit waits while the message thread deletes the editors",
      By::theMessageThread, Close::deletes },
    { "exit() on another thread, the loop running; the exit waits while the message thread hides the editors' windows",
      By::theMessageThread, Close::hides },
    // Every copy of JUCE in a process names its render thread alike: a host's, another
    // plug-in's, this plug-in's other format.
    { "exit() on another plug-in's render thread, named as JUCE names its own; the exit waits while the message thread deletes the editors",
      By::theMessageThread, Close::deletes, "OpenGL Renderer" },
};

constexpr int numClosedEditors = 2;
ShownEditor* closedEditors[numClosedEditors] = {};
const ClosePoint* closeAt = nullptr;

/** Closes both editors as the point says; says how long it took. By then the process end's
    drawing step has let every surface's context go, idle ones too: JUCE has nothing left to
    stop. */
void closeTheEditors()
{
    for (auto* shown : closedEditors)
        if (shown->editor.m_surface.getContext().isAttached())
            tatest::giveUpProcessEnd ("a surface's context was still attached after the exit handler");

    const auto start = steadyMs();
    for (auto*& shown : closedEditors)
    {
        switch (closeAt->close)
        {
            case Close::deletes:            delete shown; shown = nullptr; break;
            case Close::hides:              shown->editor.setVisible (false); break;
            case Close::takesOffItsWindow:  shown->editor.removeFromDesktop(); break;
        }
    }
    std::printf ("the editors closed in %lld ms\n", steadyMs() - start);
    std::fflush (stdout);
    if (! TaOglExitGate::isClosed())
        tatest::giveUpProcessEnd ("the editors closed before the drawing layer's exit handler ran");
}

// With exit() on another thread: 1 the host's exit asks its GUI thread to close the editors,
// 2 they are closed.
std::atomic<int> guiStage { 0 };

[[noreturn]] void runCloseChild (const ClosePoint& point)
{
    removeScratchHome();
    closeAt = &point;

    // The host's clean-up, made before any surface.
    switch (point.by)
    {
        case By::anExitHandler:     std::atexit ([] { closeTheEditors(); }); break;
        case By::theMessageThread:
            std::atexit ([]
            {
                guiStage = 1;
                while (guiStage.load() != 2)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            });
            break;
    }

    // Two editors, drawn once, idle when the process ends.
    for (int i = 0; i < numClosedEditors; ++i)
    {
        closedEditors[i] = new ShownEditor (100, 80);
        closedEditors[i]->editor.setTopLeftPosition (150 * i, 0);
        auto* child = new LambdaChild();
        child->setBounds (0, 0, 40, 40);
        closedEditors[i]->show (*child);
        if (! closedEditors[i]->waitForFrames (2) || ! closedEditors[i]->waitForWindowEvents())
            tatest::giveUpProcessEnd ("an editor drew no frames");
    }
    const auto idle = [] { return closedEditors[0]->editor.m_surface.getNumRenderedFrames()
                                + closedEditors[1]->editor.m_surface.getNumRenderedFrames(); };
    for (auto frames = idle();; frames = idle())
    {
        dispatchUntil ([start = steadyMs()] { return steadyMs() > start + 100; });
        if (idle() == frames)
            break;
    }

    if (point.by != By::theMessageThread)
        tatest::endProcessNow();

    stopSoftwarePaints();
    std::thread ([]
    {
        if (closeAt->exitThreadName != nullptr)
            ::prctl (PR_SET_NAME, closeAt->exitThreadName, 0, 0, 0);
        tatest::endProcessNow();
    }).detach();

    // The GUI thread dispatches until the host's exit asks it to close the editors, closes
    // them, and dispatches no more.
    dispatchUntil ([] { return guiStage.load() == 1; });
    closeTheEditors();
    guiStage = 2;
    sleepForGood();
}
//==============================================================================
/** With the message loop stopped the render thread stops for good at its next callback, each
    context asked for a frame so that an idle thread comes to one: only a context that was made
    (and that no detach is taking away). A surface whose context was never made has no frame to
    ask for. The gate's report says what it asked, printed by an exit handler that runs last. */
struct AskPoint
{
    const char* name;
};

const AskPoint askPoints[] = {
    { "exit() on another thread, the loop stopped: one surface drawn, one never on a window" },
};

[[noreturn]] void runAskChild (const AskPoint&)
{
    removeScratchHome();
    std::atexit ([]
    {
        const auto report = TaOglExitGate::getExitReport();
        std::printf ("the gate: %d surfaces, %d asked for a frame, the render thread %s\n", report.surfaces,
                     report.askedForFrames, report.renderThreadStopped ? "stopped" : "not stopped");
        std::fflush (stdout);
    });

    // One surface drawn and idle; one made, never put on a window (its context never made).
    static auto* shown = new ShownEditor (100, 80);
    static auto* child = new LambdaChild();
    child->setBounds (0, 0, 40, 40);
    shown->show (*child);
    if (! shown->waitForFrames (2) || ! shown->waitForWindowEvents())
        tatest::giveUpProcessEnd ("the surface drew no frames");
    static auto* neverShown = new TestOglEditor (100, 80);
    (void) neverShown;

    // The loop stops, then another thread ends the process.
    stopSoftwarePaints();
    static std::atomic<int> stage { 0 };
    std::thread ([]
    {
        while (stage.load() != 1)
            std::this_thread::yield();
        tatest::endProcessNow();
    }).detach();
    stage = 1;
    sleepForGood();
}
//==============================================================================
/** A host's GUI thread that does not let go as the process ends: exit() on another thread ends
    the process within the process end's own bound whatever that thread does. */
struct HeldPoint
{
    const char* name;
    bool spins;     // else it waits for a lock that the exiting thread holds
};

const HeldPoint heldPoints[] = {
    { "exit() on a thread holding a lock that the message thread waits for", false },
    { "exit() on another thread while the message thread spins in a host's call", true },
};

[[noreturn]] void runHeldChild (const HeldPoint& point)
{
    removeScratchHome();
    static AnimatedChild* animations[2];
    openTwoAnimatedSurfaces (animations);
    stopSoftwarePaints();

    static std::mutex hostLock;
    static std::atomic<int> stage { 0 };    // 1 the exiting thread holds the lock, 2 the GUI thread is in its call
    std::thread ([]
    {
        const std::lock_guard<std::mutex> held (hostLock);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        tatest::endProcessNow();
    }).detach();

    // The host's call on the GUI thread (JUCE's message thread), which never returns.
    while (stage.load() != 1)
        std::this_thread::yield();
    stage = 2;
    if (point.spins)
        for (volatile unsigned long i = 0;; i = i + 1)
        {
        }
    const std::lock_guard<std::mutex> waits (hostLock);
    tatest::giveUpProcessEnd ("the exiting thread let its lock go");
}
//==============================================================================
/** A library loaded on another thread as the process ends (a host loading a plug-in; the GL
    driver's load in its first use, seconds on a loaded machine): the dynamic loader's lock is
    held until that load ends. The handler waits for none of it, as it calls nothing of the
    loader's (dlopen, dlsym). The C library's end of the libraries (_dl_fini) waits for that
    load after every exit handler: the host's exit code, registered first, runs once the handler
    (and the driver's exit code) has returned, says when, and then lets the load end (at the
    latest, the load ends by itself after 15 s). */
struct LoadPoint
{
    const char* name;
};

const LoadPoint loadPoints[] = {
    { "exit() from another thread, the loop running, while a library loads on a third thread" },
};

int loadBegun[2] = { -1, -1 }, loadRelease[2] = { -1, -1 };
std::atomic<long long> exitAt { 0 };

[[noreturn]] void runLoadChild (const LoadPoint&)
{
    removeScratchHome();
    if (::pipe (loadBegun) != 0 || ::pipe (loadRelease) != 0)
        tatest::giveUpProcessEnd ("no pipes");
    std::atexit ([]
    {
        std::printf ("[the handler returned %lld ms after exit()]\n", steadyMs() - exitAt.load());
        std::fflush (stdout);
        const char byte = 1;
        (void) ::write (loadRelease[1], &byte, 1);
    });

    // An editor drawn, then idle: no frame has the driver compile meanwhile.
    static auto* shown = new ShownEditor (100, 80);
    static auto* child = new LambdaChild();
    child->setBounds (0, 0, 40, 40);
    shown->show (*child);
    if (! shown->waitForFrames (2) || ! shown->waitForWindowEvents())
        tatest::giveUpProcessEnd ("the editor drew no frames");
    for (auto frames = shown->editor.m_surface.getNumRenderedFrames();; frames = shown->editor.m_surface.getNumRenderedFrames())
    {
        dispatchUntil ([start = steadyMs()] { return steadyMs() > start + 100; });
        if (shown->editor.m_surface.getNumRenderedFrames() == frames)
            break;
    }

    // The exiting thread starts before the load (a thread's start waits for the loader's lock).
    static std::atomic<bool> loading { false };
    std::thread ([]
    {
        while (! loading.load())
            std::this_thread::yield();
        exitAt = steadyMs();
        tatest::endProcessNow();
    }).detach();

    const auto fds = std::to_string (loadBegun[1]) + "," + std::to_string (loadRelease[0]);
    ::setenv ("TA_TEST_SLOW_LOAD_FDS", fds.c_str(), 1);
    std::thread ([] { ::dlopen (TEST_SLOW_LOAD_LIBRARY, RTLD_NOW | RTLD_LOCAL); }).detach();
    char byte = 0;
    if (::read (loadBegun[0], &byte, 1) != 1)
        tatest::giveUpProcessEnd ("the library's load did not begin");

    stopSoftwarePaints();
    loading = true;
    dispatchForGood();
}
} // namespace

TEST (OglDisplayProcessEnd, AtTheLastCaseOnlyContextsThatWereMadeAreAskedForAFrame)
{
    for (const auto& run : tatest::runEveryEndPoint (askPoints, runAskChild))
    {
        tatest::expectEndedCleanly (run);
        EXPECT_NE (run.output.find ("the gate: 2 surfaces, 1 asked for a frame, the render thread stopped"), std::string::npos)
            << run.output;
    }
}

TEST (OglDisplayProcessEnd, ExitWhileAnimationsDrawEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (endPoints, runChild);
}

TEST (OglDisplayProcessEnd, ExitDuringTheFirstFramesOnTheMessageThreadEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (firstFramesOnTheMessageThread, runFirstFramesChild);
}

TEST (OglDisplayProcessEnd, ExitDuringTheFirstFramesFromAnotherThreadEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (firstFramesFromAnotherThread, runFirstFramesChild);
}

TEST (OglDisplayProcessEnd, ExitDuringTheFirstFramesOnJucesDisplayOpenedAgainEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (firstFramesOnJucesDisplayOpenedAgain, runFirstFramesChild);
}

TEST (OglDisplayProcessEnd, ExitEndsWithinItsBoundWhateverTheMessageThreadDoes)
{
    // Above the process end's own bound (3 s: no work of ours is under way here), with what a
    // loaded machine or a sanitizer adds to the rest of exit().
    constexpr long long boundMs = TaJuceProcessEnd::longestMs + 5000;
    for (const auto& run : tatest::runEveryEndPoint (heldPoints, runHeldChild, boundMs))
        tatest::expectEndedCleanly (run, boundMs);
}

TEST (OglDisplayProcessEnd, TheHandlerWaitsForNoLibraryThatLoadsMeanwhile)
{
    // Above the process end's own bound, with what a loaded machine or a sanitizer adds; far
    // below the load, which a handler that waited for it would wait for (15 s).
    constexpr long long handlerBoundMs = TaJuceProcessEnd::longestMs + 5000;
    for (const auto& run : tatest::runEveryEndPoint (loadPoints, runLoadChild))
    {
        tatest::expectEndedCleanly (run);
        const auto at = run.output.find ("[the handler returned ");
        ASSERT_NE (at, std::string::npos) << run.output;
        const auto handlerMs = std::atoll (run.output.c_str() + at + std::strlen ("[the handler returned "));
        std::printf ("the handler returned %lld ms after exit()\n", handlerMs);
        EXPECT_LT (handlerMs, handlerBoundMs) << run.output;
    }
}

TEST (OglDisplayProcessEnd, EditorsClosedAfterTheGateClosedReturnAndTheProcessEnds)
{
    tatest::expectEveryEndPointEndsCleanly (closePoints, runCloseChild);
}
