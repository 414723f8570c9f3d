// Every unit-test process runs against its own scratch home folder and settings store,
// so tests never touch the user's real files (nor, as root, the machine-wide store).
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

namespace
{
struct IsolatedTestEnvironment
{
    IsolatedTestEnvironment()
    {
        char templ[] = "/tmp/ta_unit_XXXXXX";
        const char* dir = ::mkdtemp (templ);
        if (dir == nullptr)
            std::abort();

        const std::string root (dir);
        ::mkdir ((root + "/home").c_str(), 0700);
        ::setenv ("HOME", (root + "/home").c_str(), 1);
        ::setenv ("TA_SETTINGS_HKCU", (root + "/hkcu").c_str(), 1);
        ::setenv ("TA_SETTINGS_HKLM", (root + "/hklm").c_str(), 1);
        ::setenv ("TA_TEST_SCRATCH", root.c_str(), 1);
    }
};

// Constructed before main() and before any JUCE object reads HOME.
[[maybe_unused]] const IsolatedTestEnvironment isolatedTestEnvironment;
}
