// A library whose load takes as long as its loader says (as the GL driver's load does on a loaded
// machine: seconds of relocations and constructors), loaded by the process-end test of a library
// loaded on another thread while the process ends. The dynamic loader's lock is held throughout:
// dlopen, dlsym and the C library's end of the libraries (_dl_fini) wait for it meanwhile.
//
// TA_TEST_SLOW_LOAD_FDS="<begun>,<release>": its constructor writes a byte to <begun>, then waits
// for a byte on <release> (at most 15 s).
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

namespace
{
__attribute__ ((constructor)) void loadSlowly()
{
    const char* fds = std::getenv ("TA_TEST_SLOW_LOAD_FDS");
    if (fds == nullptr)
        return;
    char* rest = nullptr;
    const int begun = (int) std::strtol (fds, &rest, 10);
    const int release = *rest == ',' ? (int) std::strtol (rest + 1, nullptr, 10) : -1;

    const char byte = 1;
    (void) ::write (begun, &byte, 1);
    pollfd wait { release, POLLIN, 0 };
    (void) ::poll (&wait, 1, 15000);
}
}
