// A program for the detached-process tests: writes the numbers of its own open descriptors
// (read from /proc/self/fd, less the one that reads the folder), one per line in ascending
// order, to the file named by its argument (written beside it first, then renamed into place).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    DIR* folder = ::opendir ("/proc/self/fd");
    if (folder == nullptr)
        return 1;

    std::vector<int> open;
    while (const dirent* entry = ::readdir (folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi (entry->d_name);
        if (fd != ::dirfd (folder))
            open.push_back (fd);
    }
    ::closedir (folder);
    std::sort (open.begin(), open.end());

    const std::string part = std::string (argv[1]) + ".part";
    FILE* out = std::fopen (part.c_str(), "we");
    if (out == nullptr)
        return 1;
    for (int fd : open)
        std::fprintf (out, "%d\n", fd);
    if (std::fclose (out) != 0)
        return 1;
    return std::rename (part.c_str(), argv[1]) == 0 ? 0 : 1;
}
