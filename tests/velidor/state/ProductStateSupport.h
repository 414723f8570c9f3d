#pragma once

// Shared pieces of the product's state and preset tests: a log catcher, the preset folders of
// the test's scratch home, a first-run fixture that also resets the groups, and chunk builders.

#include "velidor/support/VelidorTestSupport.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "support/ScratchSettings.h"
#include "support/StateChunk.h"


namespace producttest
{
using namespace tatest;

using LogCatcher = LogCapture;

/** <scratch home>/.config/TARVO Audio/Presets/Velidor_1 */
inline juce::File presetRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("TARVO Audio").getChildFile ("Presets").getChildFile ("Velidor_1");
}

inline juce::File scratchRoot()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", "/nonexistent"));
}

/** Empties the preset folders, the stored defaults and the group names, so that each test
    starts like a first run. */
inline void resetPresetsAndDefaults()
{
    for (auto* name : { "Channel Routing", "Timecode Frame Rate", "Mapped Param Version", "Bypass", "Bypass Left",
                        "Bypass Right", "Delay Slider 1", "Delay Slider 2", "Channel 1 Polarity", "Channel 2 Polarity" })
        ta::deleteProductRegistryValue (juce::String ("TJDEFAULT ") + name);
    ta::deleteProductRegistryValue ("TJDEFAULT_PRESET_FOLDER");
    ta::deleteProductRegistryValue ("TJDEFAULT_PRESET_FILE");
    ta::deleteProductRegistryValue ("Install Folder");

    // New instances join the group chosen last: make that group 0 again.
    {
        auto p = makeProcessor();
        p->setParameterValue (VelidorParam::MyGroupID, 0.001f, false);
        p->setParameterValue (VelidorParam::MyGroupID, 0.0f, false);
    }

    presetRoot().deleteRecursively();
    for (int g = 0; g < VelidorProcessor::numGroups; ++g)
        VelidorProcessor::setGroupNameByIndex (g, VelidorProcessor::getGroupDefaultName (g));
}

/** Tests that start and end like a first run: no presets, no stored defaults, default names. */
class FirstRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureMessageManager();
        resetPresetsAndDefaults();
    }

    void TearDown() override
    {
        resetPresetsAndDefaults();
    }
};

} // namespace producttest
