// The GL driver's first use ("GL warm-up") seen from the editors and the process: a close never
// waits for it, a first use that could not connect is made again for the next editor, an
// exit() while the driver compiles comes before what the driver made meanwhile, and one after
// the first use has ended before what the driver registered last in it. Each case runs in a
// child process of its own: the first use is once per process. The first use's test hook
// (TaOglDriverWarmUp::setTestHook) stands for a driver that stalls, a server that refuses a
// connection, the driver's compile making a static object, and exit code registered at the
// first use's end.
#include "ProcessEndSupport.h"

#include "ta_juce_helpers/core/TaJuceProcessEnd.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglExitGate.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
using namespace oglend;

/** The first use's stall: entered, and released by the test (or after releaseAfterMs, so that a
    close that waits for it returns at last and is measured, rather than hanging the child). */
struct Stall
{
    static constexpr long long releaseAfterMs = 20000;

    std::atomic<bool> entered { false }, released { false };
};

Stall& stall()
{
    static auto* const s = new Stall();
    return *s;
}

bool stallAtOpening (TaOglDriverWarmUp::TestPoint point)
{
    if (point != TaOglDriverWarmUp::TestPoint::opening)
        return true;
    auto& s = stall();
    s.entered = true;
    const auto giveUpAt = steadyMs() + Stall::releaseAfterMs;
    while (! s.released.load() && steadyMs() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return true;
}

/** An editor with a drawn child on the desktop, made and deleted as a host's calls do. */
struct OpenEditor
{
    OpenEditor()
    {
        child.setBounds (0, 0, 40, 40);
        shown.show (child);
    }
    LambdaChild child { [] (LambdaChild& c) { c.fillRectColour ({ 2, 2, 20, 20 }, juce::Colour (0xff40c0ff)); } };
    ShownEditor shown { 100, 80 };
};

enum class AfterTheClose { nextEditorDraws, exitWhileItStalls };

struct StalledClose
{
    const char* name;
    AfterTheClose after;
};

const StalledClose stalledCloses[] = {
    { "the first use stalls as the editor closes; the next editor draws once it ends", AfterTheClose::nextEditorDraws },
    { "the first use stalls as the editor closes; exit() while it still stalls",       AfterTheClose::exitWhileItStalls },
};

/** Far above what a close costs on a busy machine (tens of milliseconds), far below the stall. */
constexpr long long closeBoundMs = 5000;
}

TEST (OglDriverWarmUp, AClosedEditorWaitsForNoFirstUseAndTheProcessStillEndsCleanly)
{
    const auto runs = tatest::runEveryEndPoint (stalledCloses, [] (const StalledClose& point)
    {
        removeScratchHome();
        TaOglDriverWarmUp::setTestHook (stallAtOpening);
        juce::Desktop::getInstance().getDisplays();

        auto* open = new OpenEditor();
        if (! waitUntil ([] { return stall().entered.load(); }))
            tatest::giveUpProcessEnd ("the first use did not begin");

        const auto closeBegan = steadyMs();
        delete open;
        std::printf ("[the close took %lld ms]\n", steadyMs() - closeBegan);
        std::fflush (stdout);
        if (TaOglExitGate::readyForContext() != TaOglExitGate::Readiness::notYet)
            tatest::giveUpProcessEnd ("the first use did not go on after the close");

        if (point.after == AfterTheClose::nextEditorDraws)
        {
            stall().released = true;
            OpenEditor next;
            if (! next.shown.waitForFrames (3))
                tatest::giveUpProcessEnd ("the next editor drew no frames");
            std::printf ("[the next editor drew]\n");
        }
        tatest::endProcessNow();
    });

    ASSERT_EQ (runs.size(), std::size (stalledCloses));
    for (const auto& run : runs)
    {
        tatest::expectEndedCleanly (run);
        const auto at = run.output.find ("[the close took ");
        ASSERT_NE (at, std::string::npos) << run.output;
        const auto closeMs = std::atoll (run.output.c_str() + at + std::strlen ("[the close took "));
        std::printf ("the close took %lld ms\n", closeMs);
        EXPECT_LT (closeMs, closeBoundMs) << run.output;
    }
    EXPECT_NE (runs[0].output.find ("[the next editor drew]"), std::string::npos) << runs[0].output;
}

//==============================================================================
namespace
{
std::atomic<int> openings { 0 };
std::atomic<bool> refusalHeld { false }, refusalReleased { false };

/** The server refuses the first use's first connection (at its client limit for a moment);
    held until the test releases it, where the test asks so. */
bool refuseTheFirstConnection (TaOglDriverWarmUp::TestPoint point)
{
    if (point != TaOglDriverWarmUp::TestPoint::opening || openings++ > 0)
        return true;
    const auto giveUpAt = steadyMs() + 60000;
    while (refusalHeld.load() && ! refusalReleased.load() && steadyMs() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return false;
}

struct Refused
{
    const char* name;
    bool windowChangesAfterTheRefusal;
};

const Refused refused[] = {
    { "the first connection refused, then an editor opened again", false },
    { "the first connection refused, the editor's own window changed after it, then an editor opened again", true },
};
}

// A first use whose connection the server refused leaves its editor without OpenGL and is made
// again at the next editor, not at a change of the same editor's window (the surface put on it
// again, as a host's showing of its window does) before that editor's next blank.
TEST (OglDriverWarmUp, AFirstUseThatCouldNotConnectIsMadeAgainAtTheNextEditor)
{
    tatest::expectEveryEndPointEndsCleanly (refused, [] (const Refused& point)
    {
        removeScratchHome();
        refusalHeld = point.windowChangesAfterTheRefusal;
        TaOglDriverWarmUp::setTestHook (refuseTheFirstConnection);
        juce::Desktop::getInstance().getDisplays();
        {
            OpenEditor first;
            if (point.windowChangesAfterTheRefusal)
            {
                // No blank from here until the surface is on its window again: the loop waits.
                refusalReleased = true;
                const auto giveUpAt = steadyMs() + 60000;
                while (TaOglExitGate::getOpenGLAvailability() != TaOglDriverWarmUp::Availability::noConnection)
                {
                    if (steadyMs() > giveUpAt)
                        tatest::giveUpProcessEnd ("the refused first use did not end");
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
                auto& surface = first.shown.editor.m_surface;
                auto* parent = surface.getParentComponent();
                parent->removeChildComponent (&surface);
                parent->addAndMakeVisible (surface);
            }
            if (! waitUntil ([&first] { return first.shown.editor.m_surface.isWithoutOpenGL() || openings.load() > 1; }))
                tatest::giveUpProcessEnd ("the editor whose first use could not connect did not go without OpenGL");
            if (openings.load() > 1)
                tatest::giveUpProcessEnd ("the first use was made again for the editor whose first use could not connect");
        }

        OpenEditor next;
        if (! next.shown.waitForFrames (3))
            tatest::giveUpProcessEnd ("the next editor drew no frames: the first use was not made again");
        if (openings.load() != 2)
            tatest::giveUpProcessEnd ("the first use was not made exactly twice");
        tatest::endProcessNow();
    });
}

//==============================================================================
namespace
{
/** Stands for what the driver or LLVM makes on first use in the middle of its first compile
    (LLVM's tables of value types), with exit code of its own registered then (the driver's
    library registers its destructor), used on after the process began to end. */
std::atomic<bool> tableAlive { false }, tableMade { false };

void tableGoes()
{
    std::printf (TaOglExitGate::isClosed() ? "[the table destroyed after the gate closed]\n"
                                           : "[the table destroyed before the gate closed]\n");
    std::fflush (stdout);
    tableAlive = false;
}

bool compileWithATable (TaOglDriverWarmUp::TestPoint point)
{
    if (point != TaOglDriverWarmUp::TestPoint::drawing)
        return true;

    tableAlive = true;
    std::atexit (tableGoes);
    tableMade = true;

    // Used on until the process ends, and for a while after that (the compile goes on until
    // it looks at the process's end).
    while (! TaOglExitGate::isClosed())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    for (int i = 0; i < 100; ++i)
    {
        if (! tableAlive.load())
        {
            std::printf ("[the table used after it was destroyed]\n");
            std::fflush (stdout);
            std::_Exit (4);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

struct CompileEnd
{
    const char* name;
};

const CompileEnd compileEnds[] = { { "exit() from another thread while the first compile uses what it made" } };
}

// While the driver's first use runs, the process end's handler is kept the latest registration:
// exit() on another thread runs it, and so waits for the compile, before the exit code that the
// compile registered a moment before.
TEST (OglDriverWarmUp, ExitWhileTheFirstCompileRunsComesBeforeWhatItMadeMeanwhile)
{
    const auto runs = tatest::runEveryEndPoint (compileEnds, [] (const CompileEnd&)
    {
        removeScratchHome();
        TaOglDriverWarmUp::setTestHook (compileWithATable);
        juce::Desktop::getInstance().getDisplays();

        new OpenEditor();   // open as the process ends
        if (! waitUntil ([] { return tableMade.load(); }))
            tatest::giveUpProcessEnd ("the first compile made no table");

        // Once the handler has been registered after the table's exit code (the first use's
        // own registrations, one after another, every quarter of a millisecond or, past its
        // first 10 s on a loaded machine, every 10 ms: nothing else registers meanwhile). A
        // registration is counted after it is made, so the first one counted from here may
        // have been made before the table's; the second was made after.
        const auto registrations = TaJuceProcessEnd::getRegistrationCount();
        const auto giveUpAt = steadyMs() + 5000;
        while (TaJuceProcessEnd::getRegistrationCount() < registrations + 2 && steadyMs() < giveUpAt)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (TaJuceProcessEnd::getRegistrationCount() < registrations + 2)
            tatest::giveUpProcessEnd ("the handler was not registered again after the table");

        std::thread ([] { tatest::endProcessNow(); }).detach();
        for (;;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    });

    ASSERT_EQ (runs.size(), std::size (compileEnds));
    tatest::expectEndedCleanly (runs[0]);
    EXPECT_NE (runs[0].output.find ("[the table destroyed after the gate closed]"), std::string::npos) << runs[0].output;
}

//==============================================================================
namespace
{
/** Stands for what the driver registers last in its first use (the first use's registrations
    of the handler cover all but what comes after their last one): exit code registered as the
    first use has closed its connection, right after one of the handler's registrations that
    keep it the latest (they come a quarter of a millisecond apart: the first use ends before
    the next). Says at exit whether the process end's handler ran before it. */
std::atomic<bool> registeredLast { false };

void driversLastExitCode()
{
    std::printf (TaOglExitGate::isClosed() ? "[the driver's last exit code ran after the gate closed]\n"
                                           : "[the driver's last exit code ran before the gate closed]\n");
    std::fflush (stdout);
}

bool registerAtTheEnd (TaOglDriverWarmUp::TestPoint point)
{
    if (point != TaOglDriverWarmUp::TestPoint::closed)
        return true;

    const auto registrations = TaJuceProcessEnd::getRegistrationCount();
    const auto giveUpAt = steadyMs() + 5000;
    while (TaJuceProcessEnd::getRegistrationCount() == registrations && steadyMs() < giveUpAt)
        std::this_thread::yield();
    std::atexit (driversLastExitCode);
    registeredLast = true;
    return true;
}

struct AfterTheFirstUse
{
    const char* name;
    bool fromAnotherThread;     // else on the message thread, the process's main thread
};

const AfterTheFirstUse afterTheFirstUse[] = {
    { "exit() from another thread, the loop running, once the first use has ended and frames drew", true },
    { "exit() on the message thread (the main thread) once the first use has ended and frames drew", false },
};
}

// Once the driver's first use has ended, the handler was registered after it: exit() on any
// thread runs it before everything the driver registered in that use, also what came after the
// last of the first use's own registrations of the handler. (On the main thread the handler
// runs first of all anyway, from that thread's end.)
TEST (OglDriverWarmUp, ExitAfterTheFirstUseComesBeforeWhatTheDriverRegisteredInIt)
{
    const auto runs = tatest::runEveryEndPoint (afterTheFirstUse, [] (const AfterTheFirstUse& point)
    {
        removeScratchHome();
        TaOglDriverWarmUp::setTestHook (registerAtTheEnd);
        juce::Desktop::getInstance().getDisplays();

        auto* open = new OpenEditor();   // open as the process ends
        if (! open->shown.waitForFrames (3))
            tatest::giveUpProcessEnd ("the editor drew no frames");
        if (! registeredLast.load())
            tatest::giveUpProcessEnd ("the first use registered nothing at its end");

        if (! point.fromAnotherThread)
            tatest::endProcessNow();

        stopSoftwarePaints();
        std::thread ([] { tatest::endProcessNow(); }).detach();
        dispatchForGood();
    });

    ASSERT_EQ (runs.size(), std::size (afterTheFirstUse));
    for (const auto& run : runs)
    {
        tatest::expectEndedCleanly (run);
        EXPECT_NE (run.output.find ("[the driver's last exit code ran after the gate closed]"), std::string::npos) << run.output;
    }
}
