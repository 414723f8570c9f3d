#pragma once

// A fuzzing run's own scratch home and settings store, and a logger that drops every line (every
// refused input writes one, and the log file would only grow).

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

namespace tafuzz
{
inline std::string& scratchFolder()
{
    static std::string root;
    return root;
}

/** Points HOME and the settings store at a fresh scratch folder, removed again when the
    run ends; call before JUCE starts. */
inline void useScratchFolders()
{
    char templ[] = "/tmp/ta_fuzz_XXXXXX";
    const char* dir = ::mkdtemp (templ);
    if (dir == nullptr)
        std::abort();

    const std::string root (dir);
    scratchFolder() = root;
    std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (scratchFolder(), ignored); });

    ::mkdir ((root + "/home").c_str(), 0700);
    ::setenv ("HOME", (root + "/home").c_str(), 1);
    ::setenv ("TA_SETTINGS_HKCU", (root + "/hkcu").c_str(), 1);
    ::setenv ("TA_SETTINGS_HKLM", (root + "/hklm").c_str(), 1);
    ::unsetenv ("DISPLAY");
}

class SilentLogger : public juce::Logger
{
protected:
    void logMessage (const juce::String&) override {}
};
} // namespace tafuzz
