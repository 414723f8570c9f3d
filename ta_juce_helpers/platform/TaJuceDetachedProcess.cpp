#include "ta_juce_helpers/platform/TaJuceDetachedProcess.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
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
} // namespace

bool ta::startDetachedProcess (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
    {
        errno = EINVAL;
        return false;
    }

    // Everything the children use is made here: between fork and exec they only call what is
    // safe in a child of a process with threads (fork, execve, write, _exit).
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
        ::close (report[0]);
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
