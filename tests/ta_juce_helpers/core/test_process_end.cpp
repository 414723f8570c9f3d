// The process's end (TaJuceProcessEnd): no static object of the library goes, whatever thread
// calls exit() and whatever still reads it; functions registered with atexit and the C++
// library's stream set-up still run; the handler runs its steps in order, once, before the exit
// code of a library registered before its latest registration (and, on the main thread, before
// anything at all), its first step soon after exit() when no thread start is under way; and no
// thread starts once it has begun. Each case ends a child process of its own
// (support/ProcessEndChildren.h) and reads what it printed.
#include "ta_juce_helpers/core/TaJuceProcessEnd.h"
#include "ta_juce_helpers/core/TaJoinableThread.h"
#include "support/ProcessEndChildren.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>

namespace
{
void say (const char* text)
{
    std::printf ("[%s]", text);
    std::fflush (stdout);
}

/** How often the output holds `text`. */
int countIn (const std::string& output, const std::string& text)
{
    int n = 0;
    for (auto at = output.find (text); at != std::string::npos; at = output.find (text, at + 1))
        ++n;
    return n;
}

bool comesBefore (const std::string& output, const std::string& first, const std::string& then)
{
    const auto a = output.find (first), b = output.find (then);
    return a != std::string::npos && b != std::string::npos && a < b;
}

//==============================================================================
/** In a child: when its exiting thread called exit() (steady clock, microseconds). */
std::atomic<long long> exitCalledAtUs { 0 };

long long steadyUs()
{
    return (long long) std::chrono::duration_cast<std::chrono::microseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** In a child: notes the moment, then ends the process with exit (0) (tatest::endProcessNow). */
[[noreturn]] void endProcessNoting()
{
    exitCalledAtUs = steadyUs();
    tatest::endProcessNow();
}

/** In a child's step: how long ago its exiting thread called exit(). */
long long msSinceExit()
{
    return (steadyUs() - exitCalledAtUs.load()) / 1000;
}

constexpr const char* stepAfterMark = "[first step ";

/** In a child's first step: says how long after exit() it began ("[first step N ms after exit()]"). */
void sayWhenTheFirstStepBegan (long long afterMs)
{
    std::printf ("%s%lld ms after exit()]", stepAfterMark, afterMs);
    std::fflush (stdout);
}

/** What sayWhenTheFirstStepBegan said in the output; -1 when it said nothing. */
long long firstStepAfterMs (const std::string& output)
{
    const auto at = output.find (stepAfterMark);
    return at != std::string::npos ? std::atoll (output.c_str() + at + std::string (stepAfterMark).size()) : -1;
}

//==============================================================================
/** A static object that a thread reads on while the process ends, and that says so if it is
    ever destroyed. */
struct Table
{
    Table() { for (int i = 0; i < 64; ++i) text += "row " + std::to_string (i) + "\n"; }
    ~Table() { say ("table destroyed"); text.clear(); text.shrink_to_fit(); }
    std::string text;
};

Table& table()
{
    static Table t;
    return t;
}

struct StaticCase
{
    const char* name;
    bool onMainThread;      // exit() there, else on a thread of its own
};

const StaticCase staticCases[] = {
    { "exit() on the main thread, a thread reading a static object made late", true },
    { "exit() on another thread, a thread reading a static object made late", false },
};
} // namespace

TEST (ProcessEnd, NoStaticObjectGoesWhileThreadsReadItAndAtexitFunctionsStillRun)
{
    const auto runs = tatest::runEveryEndPoint (staticCases, [] (const StaticCase& point)
    {
        tatest::removeScratchHomeAtExit();
        // A host's exit code, registered first: it runs last, while the reader goes on.
        std::atexit ([] { say ("atexit ran"); });
        tatest::waitAtExitForTheWorkingThread();

        // Made on first use, late, as plug-in code makes its statics (JUCE's among them).
        table();
        static const auto readTheTable = [] (int i)
        {
            static std::atomic<bool> saidSo { false };
            if ((table().text.size() < 64 || table().text[(size_t) i % 64] == 0) && ! saidSo.exchange (true))
                say ("table read empty");
        };
        if (point.onMainThread)
            tatest::endProcessWhileAThreadWorks (readTheTable);
        std::thread ([] { tatest::endProcessWhileAThreadWorks (readTheTable); }).detach();
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    });

    ASSERT_EQ (runs.size(), std::size (staticCases));
    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.name);
        tatest::expectEndedCleanly (run);
        EXPECT_EQ (countIn (run.output, "[table destroyed]"), 0) << run.output;
        EXPECT_EQ (countIn (run.output, "[table read empty]"), 0) << run.output;
        EXPECT_EQ (countIn (run.output, "[atexit ran]"), 1) << run.output;
    }
}

//==============================================================================
namespace
{
/** With no thread start under way, the handler's first step begins at most this long after
    exit(): well below TaJuceProcessEnd::threadStartWaitMs, which a thread start that never ends
    (a ThreadStart never destroyed, its read lock leaked) adds to every exit(), the handler's
    beginning waiting for it in vain. A loaded machine may hold a healthy run up past it now and
    then: such a run is inconclusive and runs again, while that start makes every run slow. */
constexpr long long firstStepWithinMs = TaJuceProcessEnd::threadStartWaitMs / 2;

void drawingStep()
{
    const auto afterMs = msSinceExit();
    sayWhenTheFirstStepBegan (afterMs);
    if (afterMs >= firstStepWithinMs)
        tatest::endInconclusive ("the handler's first step began " + std::to_string (afterMs) + " ms after exit(), "
                                 + std::to_string (firstStepWithinMs) + " ms at most with no thread start under way: "
                                 "held up by a loaded machine, or waiting for a thread start that never ended");
    say ("drawing step");
}

void fetchStep()        { say ("fetch step"); }
void libraryExitCode()  { say ("library's exit code"); }
void laterExitCode()    { say ("exit code registered after the handler"); }

struct OrderCase
{
    const char* name;
    bool onMainThread;
};

const OrderCase orderCases[] = {
    { "exit() on the main thread", true },
    { "exit() on another thread", false },
};
} // namespace

// The handler's steps run in their order, once however often it was registered, before the
// exit code of a library that registered its own before the handler's latest registration (the
// GL driver's, OpenSSL's); exit() on the main thread, once it has been asked to, runs it before
// even what was registered after it. With no thread start under way, its first step begins soon
// after exit() (within firstStepWithinMs), on either thread.
TEST (ProcessEnd, TheStepsRunInOrderOnceBeforeALibrarysExitCodeAndFirstOfAllOnTheMainThread)
{
    const auto runs = tatest::runEveryEndPoint (orderCases, [] (const OrderCase& point)
    {
        tatest::removeScratchHomeAtExit();
        TaJuceProcessEnd::setStep (TaJuceProcessEnd::Step::fetch, fetchStep);
        TaJuceProcessEnd::setStep (TaJuceProcessEnd::Step::drawing, drawingStep);
        TaJuceProcessEnd::runFirstOnTheMainThread();   // as an editor is shown on the main thread

        // A library's first use registers its exit code; the handler is registered after it.
        std::atexit (libraryExitCode);
        for (int i = 0; i < 3; ++i)
            TaJuceProcessEnd::registerAgain();
        std::atexit (laterExitCode);

        // A thread of ours started, run and joined before the end, as a plug-in's: its start is
        // over as exit() comes (and has left the handler nothing to wait for).
        {
            TaJoinableThread ours ([] {});
            if (! ours.joinable())
                tatest::giveUpProcessEnd ("a start was refused before the process ended");
        }

        if (point.onMainThread)
            endProcessNoting();
        std::thread ([] { endProcessNoting(); }).detach();
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    });

    ASSERT_EQ (runs.size(), std::size (orderCases));
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const auto& run = runs[i];
        SCOPED_TRACE (run.name);
        tatest::expectEndedCleanly (run);
        const auto firstStepMs = firstStepAfterMs (run.output);
        std::printf ("%-45s its first step began %lld ms after exit() (at most %lld)\n", run.name.c_str(), firstStepMs,
                     firstStepWithinMs);
        EXPECT_GE (firstStepMs, 0) << run.output;
        EXPECT_LT (firstStepMs, firstStepWithinMs) << run.output;
        EXPECT_EQ (countIn (run.output, "[drawing step]"), 1) << run.output;
        EXPECT_EQ (countIn (run.output, "[fetch step]"), 1) << run.output;
        EXPECT_TRUE (comesBefore (run.output, "[drawing step]", "[fetch step]")) << run.output;
        EXPECT_TRUE (comesBefore (run.output, "[fetch step]", "[library's exit code]")) << run.output;
        if (orderCases[i].onMainThread)
            EXPECT_TRUE (comesBefore (run.output, "[fetch step]", "[exit code registered after the handler]")) << run.output;
        else
            EXPECT_TRUE (comesBefore (run.output, "[exit code registered after the handler]", "[drawing step]")) << run.output;
    }
}

//==============================================================================
namespace
{
const struct { const char* name; bool fromAnotherThread; } keptLatestCases[] = {
    { "exit() on the thread that made it, right after", false },
    { "exit() on another thread, as soon as it was made", true },
};

std::atomic<bool> keptLatestMade { false };
} // namespace

// A KeptLatest keeps the handler the latest registration from its making on: exit() the moment
// after, before its own thread has run at all, runs the handler before the exit code a library
// registered earlier (libXau's, registered as JUCE opened its X connection, before the driver's
// first use opens one of its own).
TEST (ProcessEnd, AKeptLatestComesBeforeALibrarysExitCodeFromItsMakingOn)
{
    const auto runs = tatest::runEveryEndPoint (keptLatestCases, [] (const auto& point)
    {
        tatest::removeScratchHomeAtExit();
        TaJuceProcessEnd::setStep (TaJuceProcessEnd::Step::drawing, [] { say ("drawing step"); });
        std::atexit (libraryExitCode);

        if (point.fromAnotherThread)
            std::thread ([]
            {
                while (! keptLatestMade.load())
                    ;
                tatest::endProcessNow();
            }).detach();

        const TaJuceProcessEnd::KeptLatest kept;
        keptLatestMade = true;
        if (! point.fromAnotherThread)
            tatest::endProcessNow();
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    });

    ASSERT_EQ (runs.size(), std::size (keptLatestCases));
    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.name);
        tatest::expectEndedCleanly (run);
        EXPECT_EQ (countIn (run.output, "[drawing step]"), 1) << run.output;
        EXPECT_TRUE (comesBefore (run.output, "[drawing step]", "[library's exit code]")) << run.output;
    }
}

//==============================================================================
namespace
{
/** JUCE's thread, as our code starts one. */
struct Worker : public juce::Thread
{
    Worker() : juce::Thread ("Worker") {}
    void run() override { say ("juce thread ran"); }
};

std::atomic<bool> starting { false }, started { false };

void tryToStartThreads()
{
    Worker worker;
    say (worker.startThread() ? "juce thread started" : "juce thread refused");
    worker.stopThread (1000);

    TaJoinableThread joinable ([] { say ("joinable thread ran"); });
    say (joinable.joinable() ? "joinable thread started" : "joinable thread refused");

    pthread_t thread {};
    const int result = ::pthread_create (&thread, nullptr, [] (void*) -> void* { return nullptr; }, nullptr);
    say (result == EAGAIN ? "pthread refused" : "pthread started");
    if (result == 0)
        ::pthread_join (thread, nullptr);
}

const struct { const char* name; } startCases[] = {
    { "threads started from the handler's first step" },
};
} // namespace

// Once the handler has begun, no thread of ours or JUCE's that our code starts begins: a start
// is refused. A start under way as it begins is waited for: the handler begins after it. (A run
// where a loaded machine held the start up past the handler's wait, threadStartWaitMs, is
// inconclusive and runs again: the handler begins then by design.)
TEST (ProcessEnd, NoThreadStartsOnceTheHandlerHasBegunAndAStartUnderWayComesFirst)
{
    const auto runs = tatest::runEveryEndPoint (startCases, [] (const auto&)
    {
        tatest::removeScratchHomeAtExit();
        TaJuceProcessEnd::setStep (TaJuceProcessEnd::Step::drawing, []
        {
            // (the time first: a start that had not ended after it had not ended at it)
            const auto afterMs = msSinceExit();
            const bool startEnded = started.load();
            sayWhenTheFirstStepBegan (afterMs);
            // A start still under way once the handler's beginning may have waited its whole
            // wait for it (threadStartWaitMs after exit() at the earliest) outlasted the wait:
            // the loaded machine held it up, and the run shows nothing. Before that, the handler
            // did not wait for it: a fault.
            if (! startEnded && afterMs >= TaJuceProcessEnd::threadStartWaitMs)
                tatest::endInconclusive ("the start under way was still under way " + std::to_string (afterMs) + " ms after exit(), "
                                         "past the handler's wait for it (" + std::to_string (TaJuceProcessEnd::threadStartWaitMs)
                                         + " ms at most)");
            say (startEnded ? "the start under way came first" : "the handler began during a start");
            tryToStartThreads();
        });

        // Before the end: starts as usual.
        tryToStartThreads();

        // A start under way (held a while) as exit() begins on another thread.
        std::thread ([]
        {
            while (! starting.load())
                std::this_thread::yield();
            endProcessNoting();
        }).detach();
        {
            const TaJuceProcessEnd::ThreadStart start;
            if (! start.isAllowed())
                tatest::giveUpProcessEnd ("a start was refused before the process ended");
            starting = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            started = true;
        }
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    });

    ASSERT_EQ (runs.size(), 1u);
    const auto& out = runs[0].output;
    tatest::expectEndedCleanly (runs[0]);
    std::printf ("%-45s its first step began %lld ms after exit()\n", runs[0].name.c_str(), firstStepAfterMs (out));
    EXPECT_EQ (countIn (out, "[juce thread started]"), 1) << out;
    EXPECT_EQ (countIn (out, "[joinable thread started]"), 1) << out;
    EXPECT_EQ (countIn (out, "[pthread started]"), 1) << out;
    EXPECT_EQ (countIn (out, "[the start under way came first]"), 1) << out;
    EXPECT_EQ (countIn (out, "[juce thread refused]"), 1) << out;
    EXPECT_EQ (countIn (out, "[joinable thread refused]"), 1) << out;
    EXPECT_EQ (countIn (out, "[pthread refused]"), 1) << out;
    EXPECT_EQ (countIn (out, "[juce thread ran]"), 1) << out;
    EXPECT_EQ (countIn (out, "[joinable thread ran]"), 1) << out;
}

//==============================================================================
namespace
{
const struct { const char* name; } streamCases[] = {
    { "std::cout unsynchronised with C's streams, written without a flush" },
};
}

// The C++ library's stream set-up still ends (its destructors are not dropped with the static
// objects'): what a host wrote to std::cout without C's streams under it is flushed at exit.
TEST (ProcessEnd, TheStandardStreamsAreStillFlushedAtExit)
{
    const auto runs = tatest::runEveryEndPoint (streamCases, [] (const auto&)
    {
        tatest::removeScratchHomeAtExit();
        std::ios_base::sync_with_stdio (false);
        std::cout << "[written to std::cout]";
        tatest::endProcessNow();
    });

    ASSERT_EQ (runs.size(), 1u);
    tatest::expectEndedCleanly (runs[0]);
    EXPECT_EQ (countIn (runs[0].output, "[written to std::cout]"), 1) << runs[0].output;
}
