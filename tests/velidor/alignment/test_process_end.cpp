// A process that ends at any moment of an alignment: a host that quits without deleting its
// instances, or calls exit() from a quit or crash handler (on any of its threads, or on one of
// the calculation's own), while a calculation runs. The process ends promptly, reads nothing
// freed (the sanitizer build's stage) and waits for nothing that cannot come: nothing of the
// alignment is stopped or destroyed at exit, the calculation goes on while exit() runs. The name
// holds "Stress" so that the thread sanitizer's stage runs it too.
//
// Every moment inside a calculation is one of its progress (after so many of its channels),
// not of the clock, so that a fast machine does not pass it by: the calculation waits there
// until exit() begins. Inside the child, an exit handler of the host's, which runs while the
// rest of exit() goes on, watches the calculation go on.

#include "velidor/support/VelidorTestSupport.h"
#include "support/AlignmentRig.h"
#include "support/ProcessEndChildren.h"
#include "velidor/alignment/CorrelationThreadPool.h"

#include <gtest/gtest-spi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace VelidorParam;
using tatest::AlignmentRig;
using tatest::endProcessNow;
using tatest::giveUpProcessEnd;

namespace
{
/** Where the child process ends. */
struct EndPoint
{
    enum class When { capturing, calculating, calculated, poolBatch };

    /** The thread that calls exit(). */
    enum class On
    {
        main,                   // the host's "audio" and message thread (the rig's)
        anotherThread,          // a thread of its own, while the main thread goes on processing blocks
        anotherTimersRunning,   // ... and running the instances' timers
        correlationWorker,      // a task on a correlation worker (a crash handler running there)
        calculationThread       // "Delay Calculations" (a crash handler running there)
    };

    const char* name;
    When when;
    int afterChannels = -1;       // calculating: held after this many of its channels (0: once its
                                  // captures are copied) until exit() begins; -1: as it starts
    On on = On::main;
    bool workersHeldUp = false;   // every correlation worker busy far past the process's end
    bool coordinatorFirst = false;   // the coordinator is the process's first object
};

constexpr int channelsInCalculation = 8;   // four stereo instances

const EndPoint endPoints[] =
{
    { "while capturing",                                EndPoint::When::capturing },
    { "as the calculation starts",                      EndPoint::When::calculating },
    { "as its captures are copied",                     EndPoint::When::calculating, 0 },
    { "after 1 of its 8 channels",                      EndPoint::When::calculating, 1 },
    { "after 4 of its 8 channels",                      EndPoint::When::calculating, 4 },
    { "after 6 of its 8 channels",                      EndPoint::When::calculating, 6 },
    { "from another thread after 1 of 8 channels",      EndPoint::When::calculating, 1, EndPoint::On::anotherThread },
    { "from another thread after 1 of 8, timers running", EndPoint::When::calculating, 1, EndPoint::On::anotherTimersRunning },
    { "from another thread after 4 of 8, timers running", EndPoint::When::calculating, 4, EndPoint::On::anotherTimersRunning },
    { "on a correlation worker after 2 of 8 channels",  EndPoint::When::calculating, 2, EndPoint::On::correlationWorker },
    { "on its own thread after 2 of 8 channels",        EndPoint::When::calculating, 2, EndPoint::On::calculationThread },
    { "its workers held up past the process's end",     EndPoint::When::calculating, 2, EndPoint::On::main, true },
    // The calculation's thread is then the first to ask for JUCE's record of the current
    // thread, unless the coordinator asked first: the record must be there as the process ends
    // (see askWhichThreadAsTheProcessEnds).
    { "the coordinator made first, a calculation done", EndPoint::When::calculated, -1, EndPoint::On::main, false, true },
    { "calculated, its results not yet applied",        EndPoint::When::calculated },
    // No alignment: a batch of the correlation workers whose caller is never asked to stop,
    // and exit() in a task of a worker (the pool is destroyed on its own worker).
    { "10 ms into a batch of the correlation pool",     EndPoint::When::poolBatch },
    { "in a task on a correlation worker, no alignment", EndPoint::When::poolBatch, -1, EndPoint::On::correlationWorker },
};

constexpr int numEndPoints = (int) std::size (endPoints);

//==============================================================================
// The child's state, shared by its threads and its exit handler (never destroyed).
const EndPoint* childPoint = nullptr;
VelidorAlignmentCoordinator* childCoordinator = nullptr;
std::atomic<bool> calculationHeld { false };   // the calculation waits at the child's moment
std::atomic<bool> exitBegun { false };         // ... until this
std::atomic<bool> workersBusy { false };       // every correlation worker busy with a long task

/** Waits (polling) until done() holds or maxMs have passed; true when it holds. */
template <typename Done>
bool waitFor (Done&& done, int maxMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

/** Ends the process here, and lets a calculation that waits at the moment go on. */
[[noreturn]] void beginExit()
{
    exitBegun = true;
    endProcessNow();
}

/** The calculation's channels done so far (its progress listener's). */
std::atomic<int> channelsDone { -1 };

/** How long the host's exit handler below waits for a channel more: a channel takes seconds
    under the address sanitizer on two busy cores, with the other children side by side. */
constexpr int channelMoreWaitMs = 30000;

/** An exit handler of the host's, registered before the coordinator was made: a calculation
    that runs as the process ends goes on while exit() runs (nothing of it is stopped or
    destroyed), where its threads are free to: not on one of its own threads that called exit(),
    nor with its workers held up. Waits for a channel more (at most channelMoreWaitMs). */
void watchTheCalculationGoOn()
{
    const auto& point = *childPoint;
    if (point.when != EndPoint::When::calculating || point.workersHeldUp || point.on == EndPoint::On::correlationWorker
        || point.on == EndPoint::On::calculationThread)
        return;

    const int before = channelsDone.load();
    if (! waitFor ([before] { return channelsDone.load() > before || ! childCoordinator->isCalculating(); }, channelMoreWaitMs))
        giveUpProcessEnd ("the calculation did not go on while exit() ran");
    std::printf ("[the calculation went on while exit() ran]\n");
    std::fflush (stdout);
}

/** The child's exit handler, made before its coordinator. */
void watchTheCalculationAtExit (const EndPoint& point)
{
    childPoint = &point;
    std::atexit (watchTheCalculationGoOn);
}

/** True in this test's own children (the binary's other tests never see its end points). */
bool isChildOfThisTest()
{
    std::ifstream in ("/proc/self/cmdline");
    const std::string cmdline ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return cmdline.find ("AlignmentProcessEndStress.") != std::string::npos;
}

/** Run by exit(): asks which thread this is, as JUCE code does (the calculation's thread as it
    starts and ends, a juce::Thread that starts then), from JUCE's record of the current thread,
    which therefore must not be gone (the sanitizer build reports a read of it). */
void askWhichThreadAsTheProcessEnds()
{
    if (juce::Thread::getCurrentThread() != nullptr)
        giveUpProcessEnd ("the main thread was taken for a juce::Thread");
}

/** The row whose coordinator is the process's first object: made before main(), before the
    test environment starts JUCE. */
[[maybe_unused]] const bool coordinatorMadeFirst = []
{
    const int child = tatest::processEndChildIndex();
    if (child < 0 || child >= numEndPoints || ! endPoints[child].coordinatorFirst || ! isChildOfThisTest())
        return false;

    watchTheCalculationAtExit (endPoints[child]);
    childCoordinator = &VelidorAlignmentCoordinator::getInstance();
    std::atexit (askWhichThreadAsTheProcessEnds);
    return true;
}();

/** One host block of every instance, without the instances' timer ticks. */
void processBlocks (AlignmentRig& rig)
{
    const juce::int64 position = rig.head.samplePosition;

    for (size_t i = 0; i < rig.processors.size(); ++i)
    {
        juce::AudioBuffer<float> b ((int) rig.feeds[i].size(), rig.blockSize);
        rig.fill (i, b, position);
        juce::MidiBuffer midi;
        rig[i].processBlock (b, midi);
    }

    rig.head.advance (rig.blockSize);
}

/** A batch of 20 ms tasks, three per worker, handed in by a thread of its own; exit() 10 ms
    into it, or in one of its tasks. The batch runs to its end and its caller wakes: then it
    waits for the end. */
[[noreturn]] void runPoolBatch (const EndPoint& point)
{
    auto& pool = CorrelationThreadPool::getInstance();

    if (point.on == EndPoint::On::correlationWorker)
    {
        std::thread ([&pool] { pool.run (1, 1, [] (int) { endProcessNow(); }); }).detach();
        std::this_thread::sleep_for (std::chrono::seconds (60));
        giveUpProcessEnd ("the task on a correlation worker did not end the process");
    }

    std::atomic<bool> running { false };

    std::thread ([&pool, &running]
    {
        pool.run (3 * pool.getNumWorkers(), 0, [&running] (int)
        {
            running = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        });

        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }).detach();

    while (! running)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    std::this_thread::sleep_for (std::chrono::milliseconds (10));
    endProcessNow();
}

/** Calls exit() on the point's thread, the calculation at its moment. */
[[noreturn]] void exitOnThePointsThread (const EndPoint& point, AlignmentRig& rig)
{
    auto& pool = CorrelationThreadPool::getInstance();

    if (point.workersHeldUp)
    {
        // Every worker busy with a task of its own for far longer than the process takes to
        // end: the batch that the calculation then hands in (its listener's) cannot run.
        static std::atomic<int> busy { 0 };
        const int workers = pool.getNumWorkers();
        std::thread ([&pool, workers]
        {
            pool.run (workers, 0, [] (int)
            {
                ++busy;
                std::this_thread::sleep_for (std::chrono::seconds (10));
            });
        }).detach();

        if (! waitFor ([workers] { return busy.load() == workers; }, 10000))
            giveUpProcessEnd ("the correlation workers did not all take a task");
        workersBusy = true;
    }

    switch (point.on)
    {
        case EndPoint::On::main:
            beginExit();

        case EndPoint::On::correlationWorker:
            // A task of its own on a worker, beside the calculation's (which waits at its
            // moment: the worker is free for it).
            std::thread ([&pool] { pool.run (1, 1, [] (int) { beginExit(); }); }).detach();
            for (;;)
                std::this_thread::sleep_for (std::chrono::seconds (1));

        case EndPoint::On::calculationThread:
            // (Its listener calls exit() there.)
            std::this_thread::sleep_for (std::chrono::seconds (60));
            giveUpProcessEnd ("the calculation's own thread did not end the process");

        case EndPoint::On::anotherThread:
        case EndPoint::On::anotherTimersRunning:
            break;
    }

    // From a thread of its own, once the main thread is back at processing blocks.
    static std::atomic<int> blocks { 0 };
    std::thread ([]
    {
        waitFor ([] { return blocks.load() >= 3; }, 10000);
        beginExit();
    }).detach();

    for (;;)
    {
        processBlocks (rig);
        if (point.on == EndPoint::On::anotherTimersRunning)
            rig.tick();
        ++blocks;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

/** The child's part: four stereo instances of one group, Align, and exit() at the point. */
[[noreturn]] void runChild (const EndPoint& point)
{
    // The scratch home of this process goes first: exit() runs no test teardown.
    juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();

    if (point.when == EndPoint::When::poolBatch)
        runPoolBatch (point);

    if (! point.coordinatorFirst)
    {
        watchTheCalculationAtExit (point);
        childCoordinator = &VelidorProcessor::coordinator();
    }

    auto& coordinator = *childCoordinator;

    {
        coordinator.setProgressListener ([&point] (const DelayCalculation::Progress& p)
        {
            if (p.copied)
                channelsDone = p.channelsDone;
            if (point.afterChannels < 0 || ! p.copied || p.channelsDone != point.afterChannels)
                return;

            calculationHeld = true;
            if (point.on == EndPoint::On::calculationThread)
                beginExit();

            if (point.workersHeldUp)
            {
                // A batch of the calculation, queued behind the workers' long tasks, whatever
                // its stop request says: the calculation cannot end before they do.
                waitFor ([] { return workersBusy.load(); }, 60000);
                CorrelationThreadPool::getInstance().run (1, 1, [] (int) {});
                return;
            }

            waitFor ([] { return exitBegun.load(); }, 60000);
        });
    }

    // Five seconds at 48 kHz: every channel of the calculation takes a while also on a fast
    // machine, so that exit() just after a moment of it finds it running.
    AlignmentRig rig (48000.0, 512);
    for (int i = 0; i < channelsInCalculation / 2; ++i)
        rig.add ({ { 40 * i }, { 40 * i + 17, -1.0f } })
           .setParameterValue (MyGroupID, ta::encodeParamChoice (0), false);

    rig[0].setParameterValue (CalculateAlignment, 1.0f, false);

    if (point.when == EndPoint::When::capturing)
    {
        if (! rig.runUntil ([&] { return rig[0].isCaptureArmed() && rig.head.samplePosition > AlignmentRig::startPosition + 48000; }, 4000))
            giveUpProcessEnd ("the capture did not start");
        beginExit();
    }

    // Host cycles until the first instance's tick has started the calculation.
    for (int i = 0; ! coordinator.isCalculating(); ++i)
    {
        if (i == 4000)
            giveUpProcessEnd ("no calculation started");
        rig.cycle();
    }

    if (point.when == EndPoint::When::calculated)
    {
        while (coordinator.isCalculating())
            juce::Thread::sleep (1);
        if (! rig[0].isCalculationStarted())
            giveUpProcessEnd ("the results were applied before the end");
        beginExit();
    }

    if (point.afterChannels >= 0 && ! waitFor ([] { return calculationHeld.load(); }, 120000))
        giveUpProcessEnd ("the calculation never reached the moment");

    exitOnThePointsThread (point, rig);
}

} // namespace

TEST (AlignmentProcessEndStress, ExitAtAnyMomentOfACalculationEndsPromptly)
{
    // A child's end may include the wait for a channel more.
    tatest::expectEveryEndPointEndsCleanly (endPoints, runChild, tatest::processend::endBoundMs + channelMoreWaitMs);
}

//==============================================================================
// The children's part never goes on into the test: a part that returns instead of ending its
// process gives up, and starts no children of its own.
namespace
{
struct PartOfChild
{
    const char* name;
    bool returns;
};

const PartOfChild partsOfChildren[] =
{
    { "ends its process", false },
    { "returns",          true },
};
} // namespace

TEST (ProcessEndChildren, APartThatReturnsGivesUpAndStartsNoChildren)
{
    constexpr const char* returnedMark = "TA_TEST_PART_RETURNED";

    const auto runs = tatest::runEveryEndPoint (partsOfChildren, [] (const PartOfChild& part)
    {
        // A child of a child (one that went on into the test) says so and ends at once.
        if (std::getenv (returnedMark) != nullptr)
        {
            std::printf ("a child started children of its own\n");
            endProcessNow();
        }

        if (! part.returns)
            endProcessNow();

        ::setenv (returnedMark, "1", 1);
    });

    ASSERT_EQ (runs.size(), std::size (partsOfChildren));
    tatest::expectEndedCleanly (runs[0]);

    const auto& returned = runs[1];
    EXPECT_NE (returned.output.find ("ERROR: its part returned without ending the process"), std::string::npos) << returned.output;
    EXPECT_TRUE (WIFEXITED (returned.status) && WEXITSTATUS (returned.status) == 3) << "status " << returned.status << "\n" << returned.output;
    EXPECT_EQ (returned.output.find ("children of its own"), std::string::npos) << returned.output;
}

//==============================================================================
// A child that says its run was inconclusive runs again: the row passes with its first
// conclusive run, and fails when none of its runs is.
namespace
{
struct RunsNeeded
{
    const char* name;
    int inconclusiveRuns;
};

const RunsNeeded runsNeeded[] =
{
    { "conclusive at once",           0 },
    { "conclusive at its second run", 1 },
    { "never conclusive",             99 },
};

/** Where the children of this test process count their runs, one file a row. */
std::string runCountFile (int row, pid_t testProcess)
{
    return "/tmp/ta_runs_" + std::to_string (testProcess) + "_" + std::to_string (row);
}

/** The runs counted in that file so far (0 without one). */
int runsCounted (const std::string& path)
{
    int n = 0;
    if (FILE* f = std::fopen (path.c_str(), "r"))
    {
        if (std::fscanf (f, "%d", &n) != 1)
            n = 0;
        std::fclose (f);
    }
    return n;
}
} // namespace

TEST (ProcessEndChildren, AnInconclusiveChildRunsAgainUntilOneRunIsConclusive)
{
    if (tatest::processEndChildIndex() < 0)
        for (int row = 0; row < (int) std::size (runsNeeded); ++row)
            std::remove (runCountFile (row, ::getpid()).c_str());

    const auto runs = tatest::runEveryEndPoint (runsNeeded, [] (const RunsNeeded& row)
    {
        const auto path = runCountFile (tatest::processEndChildIndex(), ::getppid());
        const int runsBefore = runsCounted (path);
        if (FILE* f = std::fopen (path.c_str(), "w"))
        {
            std::fprintf (f, "%d", runsBefore + 1);
            std::fclose (f);
        }
        if (runsBefore < row.inconclusiveRuns)
            tatest::endInconclusive ("run " + std::to_string (runsBefore + 1) + " is too early");
        endProcessNow();
    });

    auto runsMade = [] (int row)
    {
        const auto path = runCountFile (row, ::getpid());
        const int n = runsCounted (path);
        std::remove (path.c_str());
        return n;
    };

    ASSERT_EQ (runs.size(), std::size (runsNeeded));
    tatest::expectEndedCleanly (runs[0]);
    tatest::expectEndedCleanly (runs[1]);
    static tatest::ProcessEndRun never;
    never = runs[2];
    EXPECT_NONFATAL_FAILURE (tatest::expectEndedCleanly (never), "no run of it was conclusive");
    EXPECT_EQ (runsMade (0), 1);
    EXPECT_EQ (runsMade (1), 2);
    EXPECT_EQ (runsMade (2), tatest::processend::conclusiveAttempts);
}
