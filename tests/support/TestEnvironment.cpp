// Every unit-test process runs against its own scratch home folder and settings store,
// so tests never touch the user's real files (nor, as root, the machine-wide store).
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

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

namespace
{
/** JUCE's GUI-less runtime (message manager, timers) for the whole test run, shut down
    before the process's static objects go. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void TearDown() override
    {
        juce::shutdownJuce_GUI();

        // The scratch home and settings folders of this process go with it.
        const auto scratch = juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {});
        if (scratch.startsWith ("/tmp/ta_unit_"))
            juce::File (scratch).deleteRecursively();
    }
};

[[maybe_unused]] auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
}
