#pragma once

// Shared pieces of the product's state and preset tests: a log catcher, the preset folders of
// the test's scratch home, a first-run fixture that also resets the groups, and chunk builders.

#include "velidor/support/VelidorTestSupport.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"


namespace producttest
{
using namespace tatest;

/** Collects what is written to the current JUCE logger while it exists. */
class LogCatcher : public juce::Logger
{
public:
    LogCatcher() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCatcher() override
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (previous);
    }

    juce::StringArray lines() const
    {
        const juce::ScopedLock sl (lock);
        return captured;
    }

    bool contains (const juce::String& part) const
    {
        for (auto& l : lines())
            if (l.contains (part))
                return true;
        return false;
    }

    juce::String all() const    { return lines().joinIntoString ("\n"); }

protected:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        captured.add (message);
    }

private:
    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray captured;
};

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

/** A chunk: "VC2!", a length (the text's unless given), the text, a zero byte, the product block. */
inline juce::MemoryBlock makeChunk (const juce::String& settingsText, const juce::String& productText = {},
                                    juce::int64 lengthField = -1)
{
    juce::MemoryBlock mb;
    juce::MemoryOutputStream out (mb, false);
    out.write ("VC2!", 4);
    const auto length = lengthField >= 0 ? (juce::uint32) lengthField : (juce::uint32) settingsText.getNumBytesAsUTF8();
    out.writeInt ((int) length);
    out.write (settingsText.toRawUTF8(), settingsText.getNumBytesAsUTF8());
    out.writeByte (0);
    out.write (productText.toRawUTF8(), productText.getNumBytesAsUTF8());
    out.flush();
    return mb;
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    return mb;
}

inline void restoreState (juce::AudioProcessor& p, const juce::MemoryBlock& mb)
{
    p.setStateInformation (mb.getData(), (int) mb.getSize());
}

/** The settings text of a chunk (between the length field and the zero byte). */
inline juce::String settingsTextOf (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return {};
    auto* b = static_cast<const juce::uint8*> (chunk.getData());
    const juce::uint32 length = (juce::uint32) b[4] | ((juce::uint32) b[5] << 8) | ((juce::uint32) b[6] << 16) | ((juce::uint32) b[7] << 24);
    if ((size_t) length + 9 > chunk.getSize())
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (b + 8), (int) length);
}

/** The product block of a chunk (after the zero byte). */
inline juce::String productTextOf (const juce::MemoryBlock& chunk)
{
    const auto settings = settingsTextOf (chunk);
    const size_t start = settings.getNumBytesAsUTF8() + 9;
    if (start > chunk.getSize())
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + start, (int) (chunk.getSize() - start));
}

} // namespace producttest
