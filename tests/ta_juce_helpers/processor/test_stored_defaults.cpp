// Stored default values: writing, reading, the "none" marker, and their move into the preset
// "Default" when an instance is made, which must never lose them.

#include "StateTestSupport.h"

#include <cstring>

using namespace TestParam;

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
    auto p = tatest::makeTestProcessor();
    EXPECT_FALSE (p->hasDefaultParamValues());
    EXPECT_FALSE (p->loadDefaultParamValues());

    // The "none" marker, a value of another size, and values that are no numbers all count as none.
    storeFloat ("Level A", -1.0e8f);
    storeFloat ("Level B", std::numeric_limits<float>::quiet_NaN());
    storeFloat ("Bypass", std::numeric_limits<float>::infinity());
    const double eightBytes = 0.5;
    ta::writeRegistryValue (ta::getProductRegistryKey(), "TJDEFAULT Switch A", &eightBytes, sizeof (eightBytes), taRegBinary);
    ta::writeProductRegistryString ("TJDEFAULT Switch B", "0.25");   // 5 bytes

    EXPECT_FALSE (p->hasDefaultParamValues());
    EXPECT_FALSE (p->loadDefaultParamValues());
    EXPECT_EQ (0.0f, p->getParamRecord (LevelA).value);
    EXPECT_EQ (0.0f, p->getParamRecord (SwitchA).value);
}

TEST_F (StoredDefaults, SavedDefaultsLoadUnderTheParameterNamesAndDeleteKeepsThePresetValues)
{
    auto p = tatest::makeTestProcessor();
    auto other = tatest::makeTestProcessor();   // made before: a new instance would move the defaults
    p->setParameterValue (LevelA, 0.125f, false);
    p->setParameterValue (ToggleB, 1.0f, false);
    ASSERT_TRUE (p->loadPreset ("Drums", "Kick / In") == false);   // names the current preset only

    p->saveAsDefault();

    float stored = 0.0f;
    ASSERT_TRUE (ta::readProductRegistryFloat ("TJDEFAULT Level A", stored));
    EXPECT_EQ (0.125f, stored);
    EXPECT_EQ (juce::String ("Drums"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FOLDER"));
    EXPECT_EQ (juce::String ("Kick / In"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FILE"));

    other->numUserPrograms = 0;
    EXPECT_TRUE (other->hasDefaultParamValues());
    EXPECT_TRUE (other->loadDefaultParamValues());
    EXPECT_EQ (0.125f, other->getParamRecord (LevelA).value);
    EXPECT_EQ (1.0f, other->getParamRecord (ToggleB).value);
    EXPECT_EQ (juce::String ("Kick / In"), other->getProgramName (other->getCurrentProgram()));
    EXPECT_EQ (juce::String ("Drums"), other->getCurrentPreset().getCategory());
    EXPECT_EQ (1, other->numUserPrograms);

    other->deleteDefaultParamValues();
    EXPECT_FALSE (other->hasDefaultParamValues());
    EXPECT_FALSE (hasStored ("Level A"));
    EXPECT_EQ (juce::String ("Kick / In"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FILE"));
    EXPECT_EQ (juce::String ("Drums"), ta::readProductRegistryString ("TJDEFAULT_PRESET_FOLDER"));
}

TEST_F (StoredDefaults, ANewInstanceMovesThemIntoThePresetDefault)
{
    storeFloat ("Level A", 0.375f);
    storeFloat ("Toggle B", 1.0f);
    storeFloat ("Bypass", 7.0f);   // limited by the store

    auto p = tatest::makeTestProcessor();

    const auto file = tatest::presetRoot().getChildFile ("Stereo").getChildFile ("Default.tvp");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("LevelA=\"0.375\""));
    EXPECT_TRUE (file.loadFileAsString().contains ("ToggleB=\"1\""));
    EXPECT_TRUE (file.loadFileAsString().contains ("Bypass=\"1\""));

    EXPECT_FALSE (p->hasDefaultParamValues());
    EXPECT_FALSE (hasStored ("Level A"));

    // The instance runs with them, and so does the next one (through the preset "Default").
    EXPECT_EQ (0.375f, p->getParamRecord (LevelA).value);
    auto next = tatest::makeTestProcessor();
    EXPECT_EQ (0.375f, next->getParamRecord (LevelA).value);
    EXPECT_EQ (1.0f, next->getParamRecord (ToggleB).value);
}

TEST_F (StoredDefaults, TheyStayStoredWhenThePresetCannotBeWritten)
{
    storeFloat ("Level A", 0.375f);

    // Something that is not a folder stands where the preset folder would be created.
    tatest::presetRoot().deleteRecursively();
    tatest::presetRoot().getParentDirectory().createDirectory();
    ASSERT_TRUE (tatest::presetRoot().replaceWithText ("in the way"));

    // The constructor makes the process-wide log the current logger: read its file.
    const auto logFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("TARVO Audio").getChildFile ("TaLog.log");
    const auto logSizeBefore = logFile.getSize();
    auto p = tatest::makeTestProcessor();

    juce::MemoryBlock logData;
    logFile.loadFileAsData (logData);
    const auto newLog = juce::String::fromUTF8 (static_cast<const char*> (logData.getData()) + logSizeBefore,
                                                (int) (logData.getSize() - (size_t) logSizeBefore));
    EXPECT_TRUE (newLog.contains ("ERROR: the stored default values could not be written")) << newLog;
    EXPECT_TRUE (p->hasDefaultParamValues());
    EXPECT_TRUE (hasStored ("Level A"));
    EXPECT_EQ (0.375f, p->getParamRecord (LevelA).value) << "applied all the same";
    EXPECT_EQ (juce::String ("in the way"), tatest::presetRoot().loadFileAsString());

    p.reset();
    tatest::presetRoot().deleteFile();

    // Once the folder can be made, the next instance moves them.
    auto q = tatest::makeTestProcessor();
    EXPECT_FALSE (q->hasDefaultParamValues());
    EXPECT_TRUE (tatest::presetRoot().getChildFile ("Stereo").getChildFile ("Default.tvp").existsAsFile());
}

TEST_F (StoredDefaults, LogParamValueWritesOneLine)
{
    auto p = tatest::makeTestProcessor();
    p->setParameterValue (LevelA, 0.5f, false);
    tatest::LogCatcher log;
    p->logParamValue (LevelA);
    EXPECT_EQ ((juce::StringArray { "6. LevelA\t=\t0.50" }), log.lines());
}
