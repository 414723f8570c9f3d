#include "ta_juce_helpers/core/TaJuceThreadCpuTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
/** Reads a small /proc file of the thread into `buffer` (terminated); false if it is not there. */
bool readTaskFile (pid_t threadId, const char* name, char* buffer, size_t size)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/%s", (int) threadId, name);
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    size_t length = 0;
    for (ssize_t n; length + 1 < size && (n = ::read (fd, buffer + length, size - 1 - length)) != 0;)
    {
        if (n < 0)
        {
            ::close (fd);
            return false;
        }
        length += (size_t) n;
    }
    ::close (fd);
    buffer[length] = '\0';
    return length > 0;
}
} // namespace

pid_t TaJuceThreadCpuTime::currentThreadId() noexcept
{
    return (pid_t) ::syscall (SYS_gettid);
}

long long TaJuceThreadCpuTime::readNs() const noexcept
{
    if (m_threadId <= 0)
        return -1;

    char text[512];

    // The scheduler's account, in nanoseconds (its first field: time on a CPU).
    if (readTaskFile (m_threadId, "schedstat", text, sizeof (text)))
    {
        char* end = nullptr;
        const long long ns = std::strtoll (text, &end, 10);
        if (end != text && ns >= 0)
            return ns;
    }

    // Kernels without it: user and system time (fields 14 and 15 of stat, after the name in
    // parentheses, which may itself hold spaces and parentheses), in clock ticks.
    if (! readTaskFile (m_threadId, "stat", text, sizeof (text)))
        return -1;
    const char* afterName = std::strrchr (text, ')');
    if (afterName == nullptr)
        return -1;

    unsigned long long userTicks = 0, systemTicks = 0;
    if (std::sscanf (afterName + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                     &userTicks, &systemTicks) != 2)
        return -1;

    const long ticksPerSecond = ::sysconf (_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return -1;
    return (long long) ((userTicks + systemTicks) * (1000000000ULL / (unsigned long long) ticksPerSecond));
}
