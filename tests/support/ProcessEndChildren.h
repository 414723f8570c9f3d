#pragma once

// Processes that end themselves at a chosen moment, as a host ends with exit() while plug-ins
// and their threads still run: the running test starts copies of its own binary that run only
// this test, side by side, each told which of the test's end points it is for. A child does
// its part and calls endProcessNow(); the parent kills one still running `boundMs` after that
// call and checks that every child ended cleanly (status 0, no sanitizer report; no leak check:
// a child ends with its objects alive).

#include "support/ProcessEndWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <ftw.h>

namespace tatest
{
namespace processend
{
constexpr const char* childMark = "TA_TEST_END_POINT";

/** The calls of endProcessWhileAThreadWorks' thread so far. */
inline std::atomic<int>& workCalls()
{
    static std::atomic<int> calls { 0 };
    return calls;
}
} // namespace processend

/** In a child of runProcessEnds: the index of its end point; -1 in the test itself. */
inline int processEndChildIndex()
{
    const char* mark = std::getenv (processend::childMark);
    return mark != nullptr ? std::atoi (mark) : -1;
}

/** In a child: a thread of its own calls work (0), work (1), ... without pause (as a thread
    that goes on running while the process ends, such as JUCE's render thread), and once it
    has called it a hundred times, the process ends with exit (0). */
[[noreturn]] inline void endProcessWhileAThreadWorks (std::function<void (int)> work)
{
    auto& calls = processend::workCalls();
    std::thread ([work = std::move (work), &calls]
    {
        for (int i = 0;; ++i)
        {
            work (i);
            ++calls;
            std::this_thread::yield();
        }
    }).detach();

    while (calls < 100)
        std::this_thread::yield();
    endProcessNow();
}

/** In a child, first: its scratch home (made by the test environment) goes as the process
    ends (exit() runs no test teardown), by an exit handler that runs after every later one
    and uses no JUCE, whose static objects exit() has destroyed by then. */
inline void removeScratchHomeAtExit()
{
    static const char* scratch = nullptr;
    const char* path = std::getenv ("TA_TEST_SCRATCH");
    if (scratch != nullptr || path == nullptr || std::strncmp (path, "/tmp/ta_unit_", 13) != 0)
        return;

    scratch = ::strdup (path);
    std::atexit ([]
    {
        ::nftw (scratch, [] (const char* entry, const struct stat*, int, struct FTW*) { return ::remove (entry); },
                16, FTW_DEPTH | FTW_PHYS);
    });
}

/** In a child, before it makes what it tests: an exit handler that exit() runs after every
    static object made later has been destroyed, as it runs a host's own exit code registered
    at its start, or the exit gate's handler, registered at the end of the process's first
    frame, while that handler waits for the render thread. It waits until the thread of
    endProcessWhileAThreadWorks has worked a hundred times more (at most a second), so that
    the thread meets whatever exit() has destroyed by then. */
inline void waitAtExitForTheWorkingThread()
{
    std::atexit ([]
    {
        auto& calls = processend::workCalls();
        const int until = calls + 100;
        const long long end = processend::steadyMs() + 1000;
        while (calls < until && processend::steadyMs() < end)
            std::this_thread::yield();
    });
}

namespace processend
{
/** Waits until no thread of the process bears this name (one that ends leaves within moments),
    at most timeoutMs; true when none is left. */
inline bool waitUntilNoThreadNamed (const char* name, long long timeoutMs)
{
    const long long end = steadyMs() + timeoutMs;
    while (countThreadsNamed (name) > 0)
    {
        if (steadyMs() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace processend

/** In a child that cannot reach its end point: says why and ends with status 3. */
[[noreturn]] inline void giveUpProcessEnd (const char* why)
{
    std::printf ("ERROR: %s\n", why);
    std::fflush (stdout);
    std::_Exit (3);
}

namespace processend
{
constexpr const char* inconclusiveMark = "INCONCLUSIVE: ";

/** How many times runProcessEnds runs a child, at most, until one run is conclusive. */
constexpr int conclusiveAttempts = 3;
} // namespace processend

/** In a child whose run left what the test is about (the machine was too slow for the moment
    it meant to reach): says why and ends at once, before anything else of the process's end;
    the parent runs it again (processend::conclusiveAttempts in all). */
[[noreturn]] inline void endInconclusive (const std::string& why)
{
    std::printf ("%s%s\n", processend::inconclusiveMark, why.c_str());
    std::fflush (stdout);
    std::_Exit (0);
}

namespace processend
{
/** What a process-end test does itself besides its children, at most: the test process's
    start before them and its judgement after (seconds on a loaded machine). */
constexpr long long testsOwnMs = 30000;
} // namespace processend

/** Runs the current test once per name in child processes, side by side (child i sees
    processEndChildIndex() == i), and waits until each has ended: a child still running boundMs
    after its endProcessNow, or that has not called it within startLimitMs, is killed. Side by
    side, they take at most startLimitMs + boundMs together: a test's time limit (ctest's
    TIMEOUT) below that and processend::testsOwnMs fails the test at once, starting none. Child i
    also gets childEnv[i] ("NAME=value" each, replacing a variable of the same name), when given.
    A child that ended inconclusive (endInconclusive) runs again, side by side with the others
    that did, while the time limit leaves room for that whole run: conclusiveAttempts runs of it
    in all, at most. */
inline std::vector<ProcessEndRun> runProcessEnds (const std::vector<std::string>& names,
                                                  long long boundMs = processend::endBoundMs, long long startLimitMs = 120000,
                                                  const std::vector<std::vector<std::string>>& childEnv = {})
{
    // A child that came here would start children of its own, and they theirs.
    if (processEndChildIndex() >= 0)
        giveUpProcessEnd ("a process-end child started children of its own");

    if (const auto tooShort = processend::checkTimeLimit (startLimitMs + boundMs + processend::testsOwnMs,
                                                          "its children side by side and the test itself");
        ! tooShort.empty())
    {
        ADD_FAILURE() << tooShort;
        return {};
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string (test->test_suite_name()) + "." + test->name();
    const long long startDeadline = processend::steadyMs() + startLimitMs;

    // A child ends with exit() while its objects live, by design: what it leaves allocated is
    // no leak, and a leak check at its end would report whatever a library (JUCE's windows,
    // the driver) was making at that moment. What its sanitizer checks is what it reads and
    // frees as it ends.
    const char* asanOptions = std::getenv ("ASAN_OPTIONS");
    const std::string noLeakCheck = "ASAN_OPTIONS=" + std::string (asanOptions != nullptr ? asanOptions : "")
                                  + (asanOptions != nullptr && *asanOptions != 0 ? ":" : "") + "detect_leaks=0";

    const std::string self = "/proc/self/exe";
    std::vector<ProcessEndRun> runs (names.size());
    auto startChild = [&] (size_t i, std::vector<ProcessEndRun*>& started)
    {
        std::vector<std::string> env { std::string (processend::childMark) + "=" + std::to_string (i), noLeakCheck };
        if (i < childEnv.size())
            env.insert (env.end(), childEnv[i].begin(), childEnv[i].end());
        if (processend::start (runs[i], { self, "--gtest_filter=" + filter }, env))
            started.push_back (&runs[i]);
        else
            ADD_FAILURE() << "could not start the child for " << names[i];
    };

    std::vector<ProcessEndRun*> started;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        runs[i].name = names[i];
        startChild (i, started);
    }
    processend::watch (started, boundMs, startDeadline);

    // An inconclusive child runs again, side by side with the others that were, as long as the
    // test's time limit leaves room for a whole run; why is printed.
    const auto testStart = startDeadline - startLimitMs;
    for (int attempt = 2; attempt <= processend::conclusiveAttempts; ++attempt)
    {
        const auto limitMs = processend::testTimeLimitMs();
        const auto rerunStartLimitMs = limitMs > 0 ? std::min (startLimitMs, limitMs - (processend::steadyMs() - testStart) - boundMs - processend::testsOwnMs)
                                                   : startLimitMs;
        started.clear();
        for (size_t i = 0; i < runs.size(); ++i)
        {
            if (runs[i].output.find (processend::inconclusiveMark) == std::string::npos || rerunStartLimitMs < 10000)
                continue;
            std::printf ("%-45s run again (%d of %d): %s", names[i].c_str(), attempt, processend::conclusiveAttempts,
                         runs[i].output.substr (runs[i].output.find (processend::inconclusiveMark)).c_str());
            runs[i] = ProcessEndRun();
            runs[i].name = names[i];
            startChild (i, started);
        }
        if (started.empty())
            break;
        processend::watch (started, boundMs, processend::steadyMs() + rerunStartLimitMs);
    }
    return runs;
}

/** The child reached its end point and ended within the bound, with status 0, no sanitizer
    report, no uncaught exception and no thread ended by force. */
inline void expectEndedCleanly (const ProcessEndRun& run, long long boundMs = processend::endBoundMs)
{
    SCOPED_TRACE (run.name);
    std::printf ("%-45s ended %lld ms after exit()\n", run.name.c_str(), run.endedAfterMs);

    if (run.output.find (processend::inconclusiveMark) != std::string::npos)
    {
        ADD_FAILURE() << "no run of it was conclusive (" << processend::conclusiveAttempts << " at most)\n" << run.output;
        return;
    }
    if (run.endAt == 0)
    {
        ADD_FAILURE() << "never reached its end point\n" << run.output;
        return;
    }

    EXPECT_FALSE (run.killed) << "still running " << boundMs << " ms after exit(), killed\n" << run.output;
    EXPECT_TRUE (WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0) << "status " << run.status << "\n" << run.output;
    const char* unclean = processend::findUncleanEnd (run.output);
    EXPECT_EQ (unclean, nullptr) << "\"" << unclean << "\" in its output\n" << run.output;
}

/** A process-end test over a table of end points (each with a `name`): in a child,
    runChild (its point), which ends the process (should it return, the child gives up: it
    never goes on into the test); in the test, one child per point (each killed boundMs after
    its exit()), and how each ended. */
template <typename EndPoint, size_t numPoints, typename RunChild>
std::vector<ProcessEndRun> runEveryEndPoint (const EndPoint (&points)[numPoints], RunChild&& runChild,
                                             long long boundMs = processend::endBoundMs)
{
    if (const int child = processEndChildIndex(); child >= 0)
    {
        if (child >= (int) numPoints)
            giveUpProcessEnd ("no such end point");
        runChild (points[child]);
        giveUpProcessEnd ("its part returned without ending the process");
    }

    std::vector<std::string> names;
    for (const auto& point : points)
        names.push_back (point.name);

    return runProcessEnds (names, boundMs);
}

/** The whole of a process-end test: runEveryEndPoint, each child expected to end cleanly. */
template <typename EndPoint, size_t numPoints, typename RunChild>
void expectEveryEndPointEndsCleanly (const EndPoint (&points)[numPoints], RunChild&& runChild,
                                     long long boundMs = processend::endBoundMs)
{
    for (const auto& run : runEveryEndPoint (points, std::forward<RunChild> (runChild), boundMs))
        expectEndedCleanly (run, boundMs);
}
} // namespace tatest
