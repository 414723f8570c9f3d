#pragma once

// Shared pieces of the session-state, preset and stored-default tests (run against the test
// product): the preset folders of the test's scratch home, a first-run fixture, chunk builders
// and a watch on every file outside the preset folders.

#include "support/ProcessorTestSupport.h"
#include "support/ScratchSettings.h"
#include "support/StateChunk.h"
#include "support/TestProcessor.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace tatest
{
using LogCatcher = LogCapture;

/** <scratch home>/.config/TARVO Audio/Presets/TestProduct_1 */
inline juce::File presetRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("TARVO Audio").getChildFile ("Presets").getChildFile ("TestProduct_1");
}

/** Empties the preset folders and the stored defaults, so that each test starts like a first
    run. */
inline void resetPresetsAndDefaults()
{
    for (auto* name : { "Channel Routing", "Timecode Frame Rate", "Mapped Param Version", "Bypass", "Switch A",
                        "Switch B", "Level A", "Level B", "Toggle A", "Toggle B" })
        ta::deleteProductRegistryValue (juce::String ("TJDEFAULT ") + name);
    ta::deleteProductRegistryValue ("TJDEFAULT_PRESET_FOLDER");
    ta::deleteProductRegistryValue ("TJDEFAULT_PRESET_FILE");
    ta::deleteProductRegistryValue ("Install Folder");

    presetRoot().deleteRecursively();
}

/** Tests that start and end like a first run: no presets, no stored defaults. */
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

/** What printf ("%.20g") writes for a float widened to double (the oracle for numbers). */
inline juce::String printf20g (float v)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.20g", (double) v);
    return buffer;
}

/** Size and modification time of every file under the scratch folder, except the preset
    folders, the process-wide log and the settings stores (which the code may change). */
inline std::map<juce::String, juce::String> snapshotFilesOutsidePresets()
{
    std::map<juce::String, juce::String> result;
    const auto root = scratchRoot();
    const auto presets = presetRoot().getParentDirectory();   // .../Presets

    for (auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
    {
        if (f.isAChildOf (presets) || f == presets)
            continue;
        if (f.getFileName() == "TaLog.log" || f.getFullPathName().contains ("/hkcu") || f.getFullPathName().contains ("/hklm"))
            continue;
        result[f.getFullPathName()] = juce::String (f.getSize()) + "@" + juce::String (f.getLastModificationTime().toMilliseconds());
    }

    return result;
}

/** Every host value of the current program, and (through the chunk the processor writes)
    of every program, is finite and within 0..1. */
inline ::testing::AssertionResult allProgramValuesValid (TestProcessor& p)
{
    const int current = p.getCurrentProgram();

    for (int i = 0; i < p.getNumHostParametersRegistered(); ++i)
    {
        const float v = p.getParamRecord (i).value;
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return ::testing::AssertionFailure() << "parameter " << i << " of program " << current << " is " << v;
    }

    const auto settings = settingsTextOf (saveState (p));
    auto xml = juce::parseXML (settings);
    if (xml == nullptr)
        return ::testing::AssertionFailure() << "the processor's own chunk does not parse";

    for (auto* program : xml->getChildIterator())
    {
        if (! program->getTagName().startsWith ("PRESET") || program->getTagName() == "PRESETDATA")
            continue;
        for (int i = 0; i < program->getNumAttributes(); ++i)
        {
            if (program->getAttributeName (i) == "PRESETNAME")
                continue;
            const double v = program->getAttributeValue (i).getDoubleValue();
            const auto text = program->getAttributeValue (i);
            if (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf") || ! (v >= 0.0 && v <= 1.0))
                return ::testing::AssertionFailure() << program->getTagName() << " " << program->getAttributeName (i)
                                                     << " = " << text;
        }
    }

    return ::testing::AssertionSuccess();
}
} // namespace tatest
