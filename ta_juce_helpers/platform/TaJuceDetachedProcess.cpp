#include "ta_juce_helpers/platform/TaJuceDetachedProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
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

void writeError (int fd, int error)
{
    [[maybe_unused]] const auto n = ::write (fd, &error, sizeof (error));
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
} // namespace

bool ta::startDetachedProcess (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
    {
        errno = EINVAL;
        return false;
    }

    // Everything the children use is made here: between fork and exec they only call what is
    // safe in a child of a process with threads (fork, close_range, close, execve, write,
    // _exit).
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

    // The program reports a failed exec through this pipe; it closes without a word at a
    // successful one.
    int report[2];
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();

    if (child < 0)
    {
        const int error = errno;
        ::close (report[0]);
        ::close (report[1]);
        errno = error;
        return false;
    }

    if (child == 0)
    {
        // The program gets standard input, output and error and nothing else of the host (its
        // sockets, pipes and files would stay open as long as a browser runs): everything
        // else closes here, but for the report pipe, which closes itself at the exec.
        // (The pipe may lie below 3 when the host runs without standard output, say: 0, 1
        // and 2 stay as they are.)
        ::close (report[0]);
        closeDescriptors (3, report[1] - 1, limit);
        closeDescriptors (std::max (3, report[1] + 1), INT_MAX, limit);
        const pid_t grandchild = ::fork();

        if (grandchild == 0)
        {
            ::execve (program.c_str(), argv.data(), environment);
            writeError (report[1], errno);
            ::_exit (127);
        }

        if (grandchild < 0)
            writeError (report[1], errno);

        ::_exit (0);
    }

    ::close (report[1]);

    // The middle child ends at once, leaving the program to the system.
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

    int error = 0;
    ssize_t n = 0;
    while ((n = ::read (report[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
    ::close (report[0]);

    if (n == (ssize_t) sizeof (error))
    {
        errno = error;
        return false;
    }

    return true;
}
