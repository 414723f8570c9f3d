// Stored default values: writing, reading, the "none" marker, and their move into the preset
// "Default" when an instance is made, which must never lose them.

#include "StateTestSupport.h"

#include <cstring>

using namespace VelidorParam;

namespace
{
class StoredDefaults : public tatest::FirstRunTest
{
protected:

    static void storeFloat (const juce::String& parameterName, float value)
    {
        ASSERT_TRUE (ta::writeProductRegistryFloat ("TJDEFAULT " + parameterName, value));
    }

    static bool hasStored (const juce::String& parameterName)
    {
        return ta::readRegistryValue (ta::getProductRegistryKey(), "TJDEFAULT " + parameterName).getSize() > 0;
    }
};
} // namespace

TEST_F (StoredDefaults, NothingUsableStoredMeansNothingApplied)
{
    auto p = tatest::makeProcessor();
    EXPECT_FALSE (p->hasDefaultParamValues());
    EXPECT_FALSE (p->loadDefaultParamValues());

    // The "none" marker, a value of another size, and values that are no numbers all count as none.
    storeFloat ("Delay Slider 1", -1.0e8f);
    storeFloat ("Delay Slider 2", std::numeric_limits<float>::quiet_NaN());
    storeFloat ("Bypass", std::numeric_limits<float>::infinity());
    const double eightBytes = 0.5;
    ta::writeRegistryValue (ta::getProductRegistryKey(), "TJDEFAULT Bypass Left", &eightBytes, sizeof (eightBytes), taRegBinary);
    ta::writeProductRegistryString ("TJDEFAULT Bypass Right", "0.25");   // 5 bytes

    EXPECT_FALSE (p->hasDefaultParamValues());
    EXPECT_FALSE (p->loadDefaultParamValues());
    EXPECT_EQ (0.0f, p->getParamRecord (DelayAmountL).value);
    EXPECT_EQ (0.0f, p->getParamRecord (BypassL).value);
}

TEST_F (StoredDefaults, SavedDefaultsLoadUnderTheParameterNamesAndDeleteKeepsThePresetValues)
{
    auto p = tatest::makeProcessor();
    auto other = tatest::makeProcessor();   // made before: a new instance would move the defaults
    p->setParameterValue (DelayAmountL, 0.125f, false);
    p->setParameterValue (PolarityR, 1.0f, false);
    ASSERT_TRUE (p->loadPreset ("Drums", "Kick / In") == false);   // names the current preset only

    p->saveAsDefault();

    float stored = 0.0f;
    ASSERT_TRUE (ta::readProductRegistryFloat ("TJDEFAULT Delay Slider 1", stored));
    EXPECT_EQ (0.125f, stored);
    EXPECT_EQ (juce::String ("Drums"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FOLDER"));
    EXPECT_EQ (juce::String ("Kick / In"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FILE"));

    other->numUserPrograms = 0;
    EXPECT_TRUE (other->hasDefaultParamValues());
    EXPECT_TRUE (other->loadDefaultParamValues());
    EXPECT_EQ (0.125f, other->getParamRecord (DelayAmountL).value);
    EXPECT_EQ (1.0f, other->getParamRecord (PolarityR).value);
    EXPECT_EQ (juce::String ("Kick / In"), other->getProgramName (other->getCurrentProgram()));
    EXPECT_EQ (juce::String ("Drums"), other->getCurrentPreset().getCategory());
    EXPECT_EQ (1, other->numUserPrograms);

    other->deleteDefaultParamValues();
    EXPECT_FALSE (other->hasDefaultParamValues());
    EXPECT_FALSE (hasStored ("Delay Slider 1"));
    EXPECT_EQ (juce::String ("Kick / In"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FILE"));
    EXPECT_EQ (juce::String ("Drums"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FOLDER"));
}

TEST_F (StoredDefaults, ANewInstanceMovesThemIntoThePresetDefault)
{
    storeFloat ("Delay Slider 1", 0.375f);
    storeFloat ("Channel 2 Polarity", 1.0f);
    storeFloat ("Bypass", 7.0f);   // limited by the store

    auto p = tatest::makeProcessor();

    const auto file = tatest::presetRoot().getChildFile ("Stereo").getChildFile ("Default.tvp");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("DelayAmountL=\"0.375\""));
    EXPECT_TRUE (file.loadFileAsString().contains ("PolarityR=\"1\""));
    EXPECT_TRUE (file.loadFileAsString().contains ("Bypass=\"1\""));

    EXPECT_FALSE (p->hasDefaultParamValues());
    EXPECT_FALSE (hasStored ("Delay Slider 1"));

    // The instance runs with them, and so does the next one (through the preset "Default").
    EXPECT_EQ (0.375f, p->getParamRecord (DelayAmountL).value);
    auto next = tatest::makeProcessor();
    EXPECT_EQ (0.375f, next->getParamRecord (DelayAmountL).value);
    EXPECT_EQ (1.0f, next->getParamRecord (PolarityR).value);
}

TEST_F (StoredDefaults, TheyStayStoredWhenThePresetCannotBeWritten)
{
    storeFloat ("Delay Slider 1", 0.375f);

    // Something that is not a folder stands where the preset folder would be created.
    tatest::presetRoot().deleteRecursively();
    tatest::presetRoot().getParentDirectory().createDirectory();
    ASSERT_TRUE (tatest::presetRoot().replaceWithText ("in the way"));

    // The constructor makes the process-wide log the current logger: read its file.
    const auto logFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("TARVO Audio").getChildFile ("TaLog.log");
    const auto logSizeBefore = logFile.getSize();
    auto p = tatest::makeProcessor();

    juce::MemoryBlock logData;
    logFile.loadFileAsData (logData);
    const auto newLog = juce::String::fromUTF8 (static_cast<const char*> (logData.getData()) + logSizeBefore,
                                                (int) (logData.getSize() - (size_t) logSizeBefore));
    EXPECT_TRUE (newLog.contains ("ERROR: the stored default values could not be written")) << newLog;
    EXPECT_TRUE (p->hasDefaultParamValues());
    EXPECT_TRUE (hasStored ("Delay Slider 1"));
    EXPECT_EQ (0.375f, p->getParamRecord (DelayAmountL).value) << "applied all the same";
    EXPECT_EQ (juce::String ("in the way"), tatest::presetRoot().loadFileAsString());

    p.reset();
    tatest::presetRoot().deleteFile();

    // Once the folder can be made, the next instance moves them.
    auto q = tatest::makeProcessor();
    EXPECT_FALSE (q->hasDefaultParamValues());
    EXPECT_TRUE (tatest::presetRoot().getChildFile ("Stereo").getChildFile ("Default.tvp").existsAsFile());
}

TEST_F (StoredDefaults, LogParamValueWritesOneLine)
{
    auto p = tatest::makeProcessor();
    p->setParameterValue (DelayAmountL, 0.5f, false);
    tatest::LogCatcher log;
    p->logParamValue (DelayAmountL);
    EXPECT_EQ ((juce::StringArray { "6. DelayAmountL\t=\t120000" }), log.lines());
}
