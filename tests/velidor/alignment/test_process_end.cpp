// A process that ends at any moment of an alignment: a host that quits without deleting its
// instances, or calls exit() from a quit handler, while a calculation runs. The process ends
// promptly, reads nothing freed (the sanitizer build's stage) and waits for nothing that
// cannot come. The name holds "Stress" so that the thread sanitizer's stage runs it too.

#include "velidor/support/VelidorTestSupport.h"
#include "support/AlignmentRig.h"
#include "support/ProcessEndChildren.h"
#include "velidor/alignment/CorrelationThreadPool.h"

#include <atomic>
#include <chrono>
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

    const char* name;
    When when;
    int msIn;                     // milliseconds into the calculation or the batch
    bool fromAnotherThread;       // exit() from a thread of its own while the host's "audio
                                  // thread" (here the main thread) goes on processing blocks
    bool timersRun = false;       // ... and its message thread (the main thread too) goes on
                                  // running the instances' timers
};

const EndPoint endPoints[] =
{
    { "while capturing",                          EndPoint::When::capturing,   0,   false },
    { "as the calculation starts",                EndPoint::When::calculating, 0,   false },
    { "10 ms into the calculation",               EndPoint::When::calculating, 10,  false },
    { "40 ms into the calculation",               EndPoint::When::calculating, 40,  false },
    { "120 ms into the calculation",              EndPoint::When::calculating, 120, false },
    { "from another thread 5 ms into it",         EndPoint::When::calculating, 5,   true },
    { "from another thread 5 ms into it, timers running",  EndPoint::When::calculating, 5,  true, true },
    { "from another thread 40 ms into it, timers running", EndPoint::When::calculating, 40, true, true },
    { "calculated, its results not yet applied",  EndPoint::When::calculated,  0,   false },
    // No alignment: a batch of the correlation workers whose caller is never asked to stop.
    { "10 ms into a batch of the correlation pool", EndPoint::When::poolBatch,   10,  false },
};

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

/** A batch of 20 ms tasks, three per worker, handed in by a thread of its own; exit() at the
    point. The batch runs to its end and its caller wakes: then it waits for the end. */
[[noreturn]] void runPoolBatch (const EndPoint& point)
{
    auto& pool = CorrelationThreadPool::getInstance();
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

    std::this_thread::sleep_for (std::chrono::milliseconds (point.msIn));
    endProcessNow();
}

/** The child's part: four stereo instances of one group, Align, and exit() at the point. */
[[noreturn]] void runChild (const EndPoint& point)
{
    // The scratch home of this process goes first: exit() runs no test teardown.
    juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();

    if (point.when == EndPoint::When::poolBatch)
        runPoolBatch (point);

    AlignmentRig rig;
    for (int i = 0; i < 4; ++i)
        rig.add ({ { 40 * i }, { 40 * i + 17, -1.0f } })
           .setParameterValue (MyGroupID, ta::encodeParamChoice (0), false);

    rig[0].setParameterValue (CalculateAlignment, 1.0f, false);
    auto& coordinator = VelidorProcessor::coordinator();

    if (point.when == EndPoint::When::capturing)
    {
        if (! rig.runUntil ([&] { return rig[0].isCaptureArmed() && rig.head.samplePosition > AlignmentRig::startPosition + 8000; }, 4000))
            giveUpProcessEnd ("the capture did not start");
        endProcessNow();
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
        endProcessNow();
    }

    if (! point.fromAnotherThread)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (point.msIn));
        endProcessNow();
    }

    std::thread ([ms = point.msIn]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        endProcessNow();
    }).detach();

    for (;;)
    {
        processBlocks (rig);
        if (point.timersRun)
            rig.tick();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

} // namespace

TEST (AlignmentProcessEndStress, ExitAtAnyMomentOfACalculationEndsPromptly)
{
    tatest::expectEveryEndPointEndsCleanly (endPoints, runChild);
}
