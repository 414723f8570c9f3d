// Prints what settings reads and writes cost: the editor reads some values every frame, and
// every change of a persistent parameter is a write.

#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
template <typename Fn>
double microsecondsPerCall (int calls, Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        fn (i);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}
} // namespace

int main()
{
    // Never touch the real settings: both hives go to a scratch folder.
    char folder[] = "/tmp/ta_bench_settings_XXXXXX";
    if (::mkdtemp (folder) == nullptr)
        return 1;

    ::setenv ("TA_SETTINGS_HKCU", (std::string (folder) + "/hkcu").c_str(), 1);
    ::setenv ("TA_SETTINGS_HKLM", (std::string (folder) + "/hklm").c_str(), 1);

    for (int i = 0; i < 40; ++i)
        ta::writeProductRegistryFloat ("Value" + juce::String (i), (float) i / 40.0f);

    const double debugSwitch = microsecondsPerCall (20000, [] (int) { (void) ta::isShowDebugFeaturesEnabled(); });
    const double floatRead = microsecondsPerCall (20000, [] (int i)
    {
        float v = 0.0f;
        (void) ta::readProductRegistryFloat ("Value" + juce::String (i % 40), v);
    });
    const double floatWrite = microsecondsPerCall (300, [] (int i) { ta::writeProductRegistryFloat ("CorrThreshold", (float) i / 300.0f); });

    std::printf ("ta::isShowDebugFeaturesEnabled (absent, both hives): %8.2f us/call\n", debugSwitch);
    std::printf ("ta::readProductRegistryFloat (cached hive):          %8.2f us/call\n", floatRead);
    std::printf ("ta::writeProductRegistryFloat (both hives, fsync):   %8.2f us/call\n", floatWrite);

    juce::File (folder).deleteRecursively();
    return 0;
}
