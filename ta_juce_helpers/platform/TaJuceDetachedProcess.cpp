#include "ta_juce_helpers/platform/TaJuceDetachedProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
bool isExecutableFile (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

/** The program's path: as given when it holds a '/', else the first executable file of that
    name in a folder of $PATH; empty when there is none. */
std::string findProgram (const std::string& name)
{
    if (name.find ('/') != std::string::npos)
        return isExecutableFile (name) ? name : std::string();

    const char* searchPath = std::getenv ("PATH");
    const std::string folders = searchPath != nullptr && *searchPath != 0 ? searchPath : "/usr/bin:/bin";

    for (size_t start = 0; start <= folders.size();)
    {
        auto end = folders.find (':', start);
        if (end == std::string::npos)
            end = folders.size();

        const auto folder = end > start ? folders.substr (start, end - start) : std::string (".");
        const auto candidate = folder + "/" + name;

        if (isExecutableFile (candidate))
            return candidate;

        start = end + 1;
    }

    return {};
}

/** Writes one int into a pipe (an errno value, a wait status). */
void writeInt (int fd, int value)
{
    [[maybe_unused]] const auto n = ::write (fd, &value, sizeof (value));
}

/** One above the highest descriptor number a close loop has to reach: the soft limit on open
    files, within reason. Asked before fork (getrlimit is no call for a child of a process
    with threads). */
int descriptorLimit()
{
    rlimit limit {};
    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20))
        return 1 << 20;
    return (int) limit.rlim_cur;
}

/** Closes the descriptors from 'first' to 'last' (inclusive): one system call, or a loop up to
    'limit' on a kernel without close_range. Only calls that are safe between fork and exec. */
void closeDescriptors (int first, int last, int limit)
{
    if (first > last)
        return;
    if (::close_range ((unsigned) first, (unsigned) last, 0) == 0)
        return;
    for (int fd = first; fd <= last && fd < limit; ++fd)
        ::close (fd);
}

/** Waits (polling: between fork and exec only calls that are safe in a child of a process
    with threads) at most 'milliseconds' for the child's end; its wait status, or -1 when it
    still ran then or its end could not be seen. */
int waitForEnd (pid_t child, int milliseconds)
{
    timespec start {}, now {};
    ::clock_gettime (CLOCK_MONOTONIC, &start);

    for (;;)
    {
        int status = 0;
        const pid_t ended = ::waitpid (child, &status, WNOHANG);

        if (ended == child)
            return status;
        if (ended < 0 && errno != EINTR)
            return -1;

        ::clock_gettime (CLOCK_MONOTONIC, &now);
        const long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= milliseconds)
            return -1;

        ::poll (nullptr, 0, 10);
    }
}

void setSignalAction (int signalNumber, void (*action) (int))
{
    struct sigaction a {};
    a.sa_handler = action;
    ::sigemptyset (&a.sa_mask);
    ::sigaction (signalNumber, &a, nullptr);
}

/** Starts the program (see startDetachedProcess); with 'endReport', watched for
    'watchMilliseconds'. */
bool start (const juce::StringArray& arguments, int watchMilliseconds, int* endReport)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
    {
        errno = EINVAL;
        return false;
    }

    // Everything the children use is made here: between fork and exec they only call what is
    // safe in a child of a process with threads (fork, close_range, close, execve, write,
    // _exit; the watcher: sigaction, waitpid, clock_gettime, poll).
    const auto program = findProgram (arguments[0].toStdString());

    if (program.empty())
    {
        errno = ENOENT;
        return false;
    }

    std::vector<std::string> texts;
    for (auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    char** const environment = environ;
    const int limit = descriptorLimit();
    const bool watched = endReport != nullptr;

    // The program reports a failed exec through this pipe; it closes without a word at a
    // successful one. The watcher writes the program's end into the second one.
    int report[2];
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    int ending[2] = { -1, -1 };
    if (watched && ::pipe2 (ending, O_CLOEXEC) != 0)
    {
        const int error = errno;
        ::close (report[0]);
        ::close (report[1]);
        errno = error;
        return false;
    }

    const pid_t child = ::fork();

    if (child < 0)
    {
        const int error = errno;
        for (int fd : { report[0], report[1], ending[0], ending[1] })
            if (fd >= 0)
                ::close (fd);
        errno = error;
        return false;
    }

    if (child == 0)
    {
        // The program gets standard input, output and error and nothing else of the host (its
        // sockets, pipes and files would stay open as long as a browser runs): everything
        // else closes here, but for the pipes' write ends, which close themselves at the exec.
        // (A pipe may lie below 3 when the host runs without standard output, say: 0, 1 and
        // 2 stay as they are.)
        ::close (report[0]);
        if (watched)
            ::close (ending[0]);

        const int low = watched ? std::min (report[1], ending[1]) : report[1];
        const int high = watched ? std::max (report[1], ending[1]) : report[1];
        closeDescriptors (3, low - 1, limit);
        closeDescriptors (std::max (3, low + 1), high - 1, limit);
        closeDescriptors (std::max (3, high + 1), INT_MAX, limit);

        if (watched)
        {
            // The watcher: a process of its own, left to the system as this one ends. It
            // waits for the program, whatever the host does with SIGCHLD.
            const pid_t watcher = ::fork();

            if (watcher != 0)
            {
                if (watcher < 0)
                    writeInt (report[1], errno);
                ::_exit (0);
            }

            setSignalAction (SIGCHLD, SIG_DFL);
        }

        const pid_t grandchild = ::fork();

        if (grandchild == 0)
        {
            ::execve (program.c_str(), argv.data(), environment);
            writeInt (report[1], errno);
            ::_exit (127);
        }

        if (grandchild < 0)
            writeInt (report[1], errno);

        if (! watched || grandchild < 0)
            ::_exit (0);

        // The report pipe is the program's alone now (closed at its exec): the caller's read
        // of it does not wait for the watch.
        ::close (report[1]);
        setSignalAction (SIGPIPE, SIG_IGN);   // (the caller may have stopped listening)

        const int status = waitForEnd (grandchild, watchMilliseconds);
        if (status != -1)
            writeInt (ending[1], status);
        ::_exit (0);
    }

    ::close (report[1]);
    if (watched)
        ::close (ending[1]);

    // The middle child ends at once, leaving the program (or its watcher) to the system.
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

    int error = 0;
    ssize_t n = 0;
    while ((n = ::read (report[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
    ::close (report[0]);

    if (n == (ssize_t) sizeof (error))
    {
        if (watched)
            ::close (ending[0]);
        errno = error;
        return false;
    }

    if (watched)
    {
        ::fcntl (ending[0], F_SETFL, ::fcntl (ending[0], F_GETFL) | O_NONBLOCK);
        *endReport = ending[0];
    }
    return true;
}
} // namespace

bool ta::startDetachedProcess (const juce::StringArray& arguments)
{
    return start (arguments, 0, nullptr);
}

bool ta::startDetachedProcess (const juce::StringArray& arguments, int watchMilliseconds, int& endReport)
{
    endReport = -1;
    return start (arguments, std::max (0, watchMilliseconds), &endReport);
}
