#pragma once

// Child processes that end themselves with exit() at a chosen moment, watched by their parent:
// the child notes the moment on its output (endProcessNow), and the parent, which reads that
// output, measures from then to the child's end and kills a child still running past a bound.
// No test framework: the tests' process-end children (ProcessEndChildren.h) and the test
// host's editor_quit check both use it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tatest
{
namespace processend
{
constexpr const char* endMark = "ending the process at ";

/** From a child's exit() to its end, at most, before it counts as hung and is killed: above the
    process end's own bounds (TaJuceProcessEnd::longestMs, 3 s whatever a host's thread does,
    well below a second when nothing blocks; up to 10 s more while the GL driver's first use is
    under way, 5 s while an update check's fetch is) and what a loaded machine or a sanitizer
    adds to the rest of exit(), and to a host's own exit code that waits for its call; far below
    a hang. How long a child did take is printed with each run. */
constexpr long long endBoundMs = 20000;

/** The time limit the test runner gives the running test, in ms: ctest's TIMEOUT, which the
    tests' CMake hands over as TA_TEST_TIME_LIMIT_S; 0 without one (a test run by hand). */
inline long long testTimeLimitMs()
{
    const char* limit = std::getenv ("TA_TEST_TIME_LIMIT_S");
    return limit != nullptr ? std::atoll (limit) * 1000 : 0;
}

/** Why the test's time limit cannot hold what it is about to run, which may take up to
    `worstMs` within its own bounds (its children's start limits and end bounds, counted as
    they run: one after another, or side by side); empty when it can, or without a limit. A
    test whose limit lies below that would fail on a busy machine though every child kept its
    own bound: it fails at once instead, saying what the limit must be. */
inline std::string checkTimeLimit (long long worstMs, const std::string& what)
{
    const auto limitMs = testTimeLimitMs();
    if (limitMs <= 0 || limitMs >= worstMs)
        return {};
    return "the test's time limit (TA_TEST_TIME_LIMIT_S, ctest's TIMEOUT) of " + std::to_string (limitMs / 1000)
         + " s is below what " + what + " may take within their own bounds: " + std::to_string ((worstMs + 999) / 1000)
         + " s; set it from them where the test is added";
}

/** The steady clock in milliseconds: the same clock in every process of the machine. */
inline long long steadyMs()
{
    return (long long) std::chrono::duration_cast<std::chrono::milliseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** How many threads of the process bear this name now (the kernel's copy of it, cut to 15
    bytes). Uses no JUCE: it is asked from exit handlers that run after JUCE's static objects
    have gone. */
inline int countThreadsNamed (const char* name)
{
    int count = 0;
    if (DIR* tasks = ::opendir ("/proc/self/task"))
    {
        while (const dirent* task = ::readdir (tasks))
        {
            if (task->d_name[0] == '.')
                continue;
            const std::string path = std::string ("/proc/self/task/") + task->d_name + "/comm";
            if (FILE* comm = std::fopen (path.c_str(), "r"))
            {
                char text[32] = {};
                if (std::fgets (text, sizeof (text), comm) != nullptr)
                {
                    text[std::strcspn (text, "\n")] = 0;
                    count += std::strncmp (text, name, 15) == 0 ? 1 : 0;
                }
                std::fclose (comm);
            }
        }
        ::closedir (tasks);
    }
    return count;
}
} // namespace processend

/** In a child: notes the moment and ends the process with exit (0). */
[[noreturn]] inline void endProcessNow()
{
    std::printf ("%s%lld\n", processend::endMark, processend::steadyMs());
    std::fflush (stdout);
    std::exit (0);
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
/** Starts the program argv[0] with this process's environment, where `env` ("NAME=value")
    replaces a variable of the same name or adds one, and its stdout and stderr into a pipe
    of the run's. The thread sanitizer's sleep at exit while other threads run (a delay of its
    own, not the process's) is switched off. */
inline bool start (ProcessEndRun& run, std::vector<std::string> argv, const std::vector<std::string>& env)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);

    auto replaced = [&env] (const std::string& entry)
    {
        for (const auto& e : env)
            if (entry.compare (0, e.find ('=') + 1, e, 0, e.find ('=') + 1) == 0)
                return true;
        return false;
    };

    std::vector<std::string> childEnv;
    std::string tsanOptions = "TSAN_OPTIONS=atexit_sleep_ms=0";
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("TSAN_OPTIONS=", 0) == 0)
            tsanOptions = entry + " atexit_sleep_ms=0";
        else if (! replaced (entry))
            childEnv.push_back (entry);
    }
    childEnv.push_back (tsanOptions);
    childEnv.insert (childEnv.end(), env.begin(), env.end());

    std::vector<char*> envp, args;
    for (auto& e : childEnv)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    for (auto& a : argv)
        args.push_back (a.data());
    args.push_back (nullptr);

    const int r = ::posix_spawn (&run.pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    run.out = fds[0];
    ::fcntl (run.out, F_SETFL, O_NONBLOCK);

    if (r != 0)
    {
        ::close (run.out);
        run.pid = -1;
        run.killed = true;
    }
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

/** Removes the shared memory segments that an ended child made. A child that ends with exit()
    (or is killed) with windows open leaves its X images' segments behind (JUCE's and the GL
    driver's), and the system's table of them is small (4096): once it is full, new window images
    fail and the display tests with them. The X server may still be attached to one: it goes
    when the server lets go of it. */
inline void removeSharedMemoryOf (pid_t pid)
{
    FILE* table = std::fopen ("/proc/sysvipc/shm", "r");
    if (table == nullptr)
        return;

    char header[512];
    if (std::fgets (header, sizeof (header), table) != nullptr)
    {
        long long key, size;
        int id, creator, lastUser, attached;
        unsigned int perms;
        while (std::fscanf (table, "%lld %d %o %lld %d %d %d%*[^\n]", &key, &id, &perms, &size, &creator, &lastUser, &attached) == 7)
            if (creator == pid)
                ::shmctl (id, IPC_RMID, nullptr);
    }
    std::fclose (table);
}

/** What a hung child's threads were waiting for: each thread's state and kernel wait (ps), and
    its stack as gdb prints it (nothing without gdb, or where the system lets no debugger
    attach, as to a process that is already in the kernel's part of its end). The watch of the
    other children waits meanwhile (gdb at most 20 s): their end times then read late. */
inline std::string stacksOf (pid_t pid)
{
    const auto id = std::to_string (pid);
    const std::string command = "ps -L -o tid,stat,wchan:32,time,comm -p " + id + " 2>/dev/null; for t in /proc/" + id
                              + "/task/*; do echo \"$t:\"; cat $t/stack 2>/dev/null; done; timeout 20 gdb -p " + id
                              + " -batch -ex 'thread apply all bt' 2>/dev/null";
    std::string stacks;
    if (FILE* gdb = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), gdb)) > 0;)
            stacks.append (buffer, n);
        ::pclose (gdb);
    }
    return stacks;
}

/** Reads what it wrote, notices its end, kills it past the bound (its stacks go to its output
    first). */
inline void check (ProcessEndRun& run, long long boundMs, long long startDeadline)
{
    readOutput (run);

    if (::waitpid (run.pid, &run.status, WNOHANG) == run.pid)
    {
        removeSharedMemoryOf (run.pid);
        readOutput (run);
        run.endedAfterMs = run.endAt > 0 ? steadyMs() - run.endAt : 0;
        ::close (run.out);
        return;
    }

    const auto now = steadyMs();
    if ((run.endAt > 0 && now - run.endAt > boundMs) || (run.endAt == 0 && now > startDeadline))
    {
        const auto stacks = stacksOf (run.pid);
        ::kill (run.pid, SIGKILL);
        ::waitpid (run.pid, &run.status, 0);
        removeSharedMemoryOf (run.pid);
        readOutput (run);
        if (! stacks.empty())
            run.output += "\nits threads as it was killed:\n" + stacks;
        ::close (run.out);
        run.killed = true;
    }
}

/** Watches started children until each has ended or was killed: a child still running boundMs
    after its endProcessNow, or that has not called it by startDeadline (steady clock), is
    killed. Returns only when none is left. */
inline void watch (std::vector<ProcessEndRun*> runs, long long boundMs, long long startDeadline)
{
    auto running = [] (const ProcessEndRun& r) { return r.endedAfterMs < 0 && ! r.killed; };

    for (bool any = true; any;)
    {
        any = false;
        std::vector<pollfd> fds;
        for (auto* r : runs)
            if (running (*r))
                fds.push_back ({ r->out, POLLIN, 0 });
        ::poll (fds.data(), (nfds_t) fds.size(), 20);

        for (auto* r : runs)
            if (running (*r))
            {
                check (*r, boundMs, startDeadline);
                any = any || running (*r);
            }
    }
}

/** What in a child's output tells of an unclean end (a sanitizer's report, an uncaught
    exception, a thread that JUCE ended by force), or nullptr. */
inline const char* findUncleanEnd (const std::string& output)
{
    for (const char* mark : { "Sanitizer", "runtime error", "killing thread by force", "terminate called" })
        if (output.find (mark) != std::string::npos)
            return mark;
    return nullptr;
}
} // namespace processend
} // namespace tatest
