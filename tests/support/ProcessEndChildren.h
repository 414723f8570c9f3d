#pragma once

// Processes that end themselves at a chosen moment, as a host ends with exit() while plug-ins
// and their threads still run: the running test starts copies of its own binary that run only
// this test, side by side, each told which of the test's end points it is for. A child does
// its part and calls endProcessNow(); the parent kills one still running `boundMs` after that
// call and checks that every child ended cleanly (status 0, no sanitizer report).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

namespace tatest
{
namespace processend
{
constexpr const char* childMark = "TA_TEST_END_POINT";
constexpr const char* endMark = "ending the process at ";

inline long long steadyMs()
{
    return (long long) std::chrono::duration_cast<std::chrono::milliseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace processend

/** In a child of runProcessEnds: the index of its end point; -1 in the test itself. */
inline int processEndChildIndex()
{
    const char* mark = std::getenv (processend::childMark);
    return mark != nullptr ? std::atoi (mark) : -1;
}

/** In a child: notes the moment and ends the process with exit (0). */
[[noreturn]] inline void endProcessNow()
{
    std::printf ("%s%lld\n", processend::endMark, processend::steadyMs());
    std::fflush (stdout);
    std::exit (0);
}

/** In a child: a thread of its own calls work (0), work (1), ... without pause (as a thread
    that goes on running while the process ends, such as JUCE's render thread), and once it
    has called it a hundred times, the process ends with exit (0). */
[[noreturn]] inline void endProcessWhileAThreadWorks (std::function<void (int)> work)
{
    static std::atomic<int> calls { 0 };
    std::thread ([work = std::move (work)]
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

/** In a child that cannot reach its end point: says why and ends with status 3. */
[[noreturn]] inline void giveUpProcessEnd (const char* why)
{
    std::printf ("ERROR: %s\n", why);
    std::fflush (stdout);
    std::_Exit (3);
}

/** How one child ended. */
struct ProcessEndRun
{
    std::string name;
    std::string output;              // its stdout and stderr
    long long endAt = 0;             // when it called endProcessNow (steady clock), 0 if never
    long long endedAfterMs = -1;     // from then to its end; -1 while running, or killed
    int status = 0;                  // waitpid's
    bool killed = false;             // still running at the bound (or never reached its end point)

    pid_t pid = -1;
    int out = -1;
};

namespace processend
{
inline bool start (ProcessEndRun& run, int index, const std::string& filter)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);

    // The thread sanitizer sleeps a second at exit while other threads run, unless told not
    // to: a delay of its own, not the process's.
    std::vector<std::string> env;
    std::string tsanOptions = "TSAN_OPTIONS=atexit_sleep_ms=0";
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("TSAN_OPTIONS=", 0) == 0)
            tsanOptions = entry + " atexit_sleep_ms=0";
        else if (entry.rfind (std::string (childMark) + "=", 0) != 0)
            env.push_back (entry);
    }
    env.push_back (tsanOptions);
    env.push_back (std::string (childMark) + "=" + std::to_string (index));

    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string self = "/proc/self/exe", filterArg = "--gtest_filter=" + filter;
    char* argv[] = { self.data(), filterArg.data(), nullptr };

    const int r = ::posix_spawn (&run.pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    run.out = fds[0];
    ::fcntl (run.out, F_SETFL, O_NONBLOCK);
    return r == 0;
}

inline void readOutput (ProcessEndRun& run)
{
    char buffer[4096];
    for (ssize_t n; (n = ::read (run.out, buffer, sizeof (buffer))) > 0;)
        run.output.append (buffer, (size_t) n);

    const auto at = run.output.find (endMark);
    if (run.endAt == 0 && at != std::string::npos && run.output.find ('\n', at) != std::string::npos)
        run.endAt = std::atoll (run.output.c_str() + at + std::string (endMark).size());
}

/** Reads what it wrote, notices its end, kills it past the bound. */
inline void check (ProcessEndRun& run, long long boundMs, long long startDeadline)
{
    readOutput (run);

    if (::waitpid (run.pid, &run.status, WNOHANG) == run.pid)
    {
        readOutput (run);
        run.endedAfterMs = run.endAt > 0 ? steadyMs() - run.endAt : 0;
        ::close (run.out);
        return;
    }

    const auto now = steadyMs();
    if ((run.endAt > 0 && now - run.endAt > boundMs) || (run.endAt == 0 && now > startDeadline))
    {
        ::kill (run.pid, SIGKILL);
        ::waitpid (run.pid, &run.status, 0);
        readOutput (run);
        ::close (run.out);
        run.killed = true;
    }
}
} // namespace processend

/** Runs the current test once per name in child processes, side by side (child i sees
    processEndChildIndex() == i), and waits until each has ended: a child still running boundMs
    after its endProcessNow, or that has not called it within startLimitMs, is killed. */
inline std::vector<ProcessEndRun> runProcessEnds (const std::vector<std::string>& names,
                                                  long long boundMs = 2000, long long startLimitMs = 120000)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string (test->test_suite_name()) + "." + test->name();
    const long long startDeadline = processend::steadyMs() + startLimitMs;

    std::vector<ProcessEndRun> runs (names.size());
    for (size_t i = 0; i < runs.size(); ++i)
    {
        runs[i].name = names[i];
        if (! processend::start (runs[i], (int) i, filter))
        {
            ADD_FAILURE() << "could not start the child for " << names[i];
            runs[i].killed = true;
        }
    }

    auto running = [] (const ProcessEndRun& r) { return r.endedAfterMs < 0 && ! r.killed; };

    for (bool any = true; any;)
    {
        any = false;
        std::vector<pollfd> fds;
        for (auto& r : runs)
            if (running (r))
                fds.push_back ({ r.out, POLLIN, 0 });
        ::poll (fds.data(), (nfds_t) fds.size(), 20);

        for (auto& r : runs)
            if (running (r))
            {
                processend::check (r, boundMs, startDeadline);
                any = any || running (r);
            }
    }

    return runs;
}

/** The child reached its end point and ended within the bound, with status 0, no sanitizer
    report and no thread ended by force. */
inline void expectEndedCleanly (const ProcessEndRun& run, long long boundMs = 2000)
{
    SCOPED_TRACE (run.name);
    std::printf ("%-45s ended %lld ms after exit()\n", run.name.c_str(), run.endedAfterMs);

    if (run.endAt == 0)
    {
        ADD_FAILURE() << "never reached its end point\n" << run.output;
        return;
    }

    EXPECT_FALSE (run.killed) << "still running " << boundMs << " ms after exit(), killed\n" << run.output;
    EXPECT_TRUE (WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0) << "status " << run.status << "\n" << run.output;
    EXPECT_EQ (run.output.find ("Sanitizer"), std::string::npos) << run.output;
    EXPECT_EQ (run.output.find ("runtime error"), std::string::npos) << run.output;
    EXPECT_EQ (run.output.find ("killing thread by force"), std::string::npos) << run.output;
}
} // namespace tatest
