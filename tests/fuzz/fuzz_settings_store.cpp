// Feeds arbitrary bytes to the settings-hive parser. Whatever it reads must survive a write and
// a second read unchanged, and every value it reports must be found again by name.

#include "ta_juce_helpers/platform/TaJuceSettingsHiveText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    TaJuceSettingsHive hive;
    const auto result = TaJuceSettingsHiveText::parse (data, size, hive);
    (void) result.describe();

    if (result.isOk() && result.numProblems != 0)
        std::abort();

    for (auto& entry : hive.getKeys())
    {
        const auto& key = entry.second;

        if (! hive.hasKey (key.path) || ! TaJuceSettingsHive::isValidKeyPath (key.path))
            std::abort();

        for (auto& value : key.values)
        {
            if (hive.findValue (key.path.toUpperCase(), value.second.name.toLowerCase()) == nullptr)
                std::abort();

            if (value.second.data.getSize() > TaJuceSettingsHive::maxValueBytes)
                std::abort();
        }
    }

    const auto text = TaJuceSettingsHiveText::serialise (hive);

    if (text.size() <= TaJuceSettingsHiveText::maxFileBytes)
    {
        TaJuceSettingsHive again;
        const auto second = TaJuceSettingsHiveText::parse (text.data(), text.size(), again);

        if (! second.isOk() || again != hive)
            std::abort();
    }

    return 0;
}
