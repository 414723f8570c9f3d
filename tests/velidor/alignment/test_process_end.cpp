// A process that ends at any moment of an alignment: a host that quits without deleting its
// instances, or calls exit() from a quit handler, while a calculation runs. The process ends
// promptly, reads nothing freed (the sanitizer build's stage) and waits for nothing that
// cannot come. The name holds "Stress" so that the thread sanitizer's stage runs it too.

#include "velidor/support/VelidorTestSupport.h"
#include "support/AlignmentRig.h"
#include "velidor/alignment/CorrelationThreadPool.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace VelidorParam;
using tatest::AlignmentRig;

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
};

const EndPoint endPoints[] =
{
    { "while capturing",                          EndPoint::When::capturing,   0,   false },
    { "as the calculation starts",                EndPoint::When::calculating, 0,   false },
    { "3 ms into the calculation",                EndPoint::When::calculating, 3,   false },
    { "10 ms into the calculation",               EndPoint::When::calculating, 10,  false },
    { "40 ms into the calculation",               EndPoint::When::calculating, 40,  false },
    { "120 ms into the calculation",              EndPoint::When::calculating, 120, false },
    { "from another thread 5 ms into it",         EndPoint::When::calculating, 5,   true },
    { "calculated, its results not yet applied",  EndPoint::When::calculated,  0,   false },
    // No alignment: a batch of the correlation workers whose caller is never asked to stop.
    { "10 ms into a batch of the correlation pool", EndPoint::When::poolBatch,   10,  false },
};

constexpr const char* childMark = "TA_TEST_END_POINT";
constexpr long long endBoundMs = 2000;

long long steadyMs()
{
    return (long long) std::chrono::duration_cast<std::chrono::milliseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void endProcess()
{
    std::printf ("ending the process at %lld\n", steadyMs());
    std::fflush (stdout);
    std::exit (0);
}

[[noreturn]] void giveUp (const char* what)
{
    std::printf ("ERROR: %s\n", what);
    std::fflush (stdout);
    std::_Exit (3);
}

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
    endProcess();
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
            giveUp ("the capture did not start");
        endProcess();
    }

    // Host cycles until the first instance's tick has started the calculation.
    for (int i = 0; ! coordinator.isCalculating(); ++i)
    {
        if (i == 4000)
            giveUp ("no calculation started");
        rig.cycle();
    }

    if (point.when == EndPoint::When::calculated)
    {
        while (coordinator.isCalculating())
            juce::Thread::sleep (1);
        if (! rig[0].isCalculationStarted())
            giveUp ("the results were applied before the end");
        endProcess();
    }

    if (! point.fromAnotherThread)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (point.msIn));
        endProcess();
    }

    std::thread ([ms = point.msIn]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        endProcess();
    }).detach();

    for (;;)
    {
        processBlocks (rig);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

/** A child process of this test binary that runs one end point. */
struct Child
{
    const EndPoint* point = nullptr;
    pid_t pid = -1;
    int out = -1;                    // read end of its stdout and stderr
    std::string output;
    long long endAt = 0;             // when it called exit() (steady clock), 0 before
    long long endedAfterMs = -1;     // -1: still running, or killed
    int status = 0;
    bool killed = false;

    bool start (int index, const std::string& filter)
    {
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind (std::string (childMark) + "=", 0) != 0)
                env.emplace_back (*e);
        env.push_back (std::string (childMark) + "=" + std::to_string (index));

        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        std::string self = "/proc/self/exe", filterArg = "--gtest_filter=" + filter;
        char* argv[] = { self.data(), filterArg.data(), nullptr };

        const int r = ::posix_spawn (&pid, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
        out = fds[0];
        ::fcntl (out, F_SETFL, O_NONBLOCK);
        return r == 0;
    }

    void readOutput()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::read (out, buffer, sizeof (buffer))) > 0;)
            output.append (buffer, (size_t) n);

        const std::string mark = "ending the process at ";
        const auto at = output.find (mark);
        if (endAt == 0 && at != std::string::npos && output.find ('\n', at) != std::string::npos)
            endAt = std::atoll (output.c_str() + at + mark.size());
    }

    bool running() const    { return endedAfterMs < 0 && ! killed; }

    /** Reads what it wrote, notices its end, kills it past the bound. */
    void check (long long now, long long startDeadline)
    {
        readOutput();

        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            readOutput();
            endedAfterMs = endAt > 0 ? steadyMs() - endAt : 0;
            ::close (out);
            return;
        }

        if ((endAt > 0 && now - endAt > endBoundMs) || (endAt == 0 && now > startDeadline))
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            readOutput();
            ::close (out);
            killed = true;
        }
    }
};
} // namespace

TEST (AlignmentProcessEndStress, ExitAtAnyMomentOfACalculationEndsPromptly)
{
    if (const char* mark = std::getenv (childMark))
        runChild (endPoints[std::atoi (mark)]);

    // Every end point in a child process of its own, side by side.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string (test->test_suite_name()) + "." + test->name();
    const auto started = steadyMs();

    std::vector<Child> children (std::size (endPoints));
    for (size_t i = 0; i < children.size(); ++i)
    {
        children[i].point = &endPoints[i];
        ASSERT_TRUE (children[i].start ((int) i, filter));
    }

    // (A child reaches its end point within seconds, also under a sanitizer on a busy machine.)
    const long long startDeadline = started + 120000;

    for (bool any = true; any;)
    {
        any = false;
        std::vector<pollfd> fds;
        for (auto& c : children)
            if (c.running())
                fds.push_back ({ c.out, POLLIN, 0 });
        ::poll (fds.data(), (nfds_t) fds.size(), 20);

        for (auto& c : children)
            if (c.running())
            {
                c.check (steadyMs(), startDeadline);
                any = any || c.running();
            }
    }

    for (auto& c : children)
    {
        SCOPED_TRACE (c.point->name);
        ASSERT_GT (c.endAt, 0) << c.output;
        std::printf ("%-45s ended %lld ms after exit()\n", c.point->name, c.endedAfterMs);
        EXPECT_FALSE (c.killed) << "still running " << endBoundMs << " ms after exit(), killed\n" << c.output;
        EXPECT_TRUE (WIFEXITED (c.status) && WEXITSTATUS (c.status) == 0) << "status " << c.status << "\n" << c.output;
        EXPECT_EQ (c.output.find ("Sanitizer"), std::string::npos) << c.output;
        EXPECT_EQ (c.output.find ("runtime error"), std::string::npos) << c.output;
        EXPECT_EQ (c.output.find ("killing thread by force"), std::string::npos) << c.output;
    }

    std::printf ("all children done in %lld ms\n", steadyMs() - started);
}
