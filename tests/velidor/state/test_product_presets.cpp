// The product's state in preset files: what the product writes into a preset, and that the
// start-up preset leaves a new instance's place in the session alone.
#include "velidor/state/ProductStateSupport.h"

using namespace VelidorParam;

namespace
{
// Adds two preset-writing helpers to the first-run fixture, so each test starts and ends with
// empty preset folders, no stored defaults and the default group names.
class ProductPresets : public producttest::FirstRunTest
{
protected:
    // Captures the processor's current values into a preset of the given category and name and
    // reports whether the file was written; the folder is created first so the write has somewhere
    // to go.
    static bool savePreset (VelidorProcessor& p, const juce::String& category, const juce::String& name)
    {
        TaJucePreset preset (&p, category, name);
        preset.getFolder().createDirectory();
        preset.captureFromProcessor();
        return preset.write();
    }

    // Writes hand-made preset text straight into the Stereo branch of the preset root, the same
    // branch the first test's preset lands in, so malformed or unusual files can be loaded without
    // going through TaJucePreset.
    static juce::File writeFile (const juce::String& category, const juce::String& fileName, const juce::String& text)
    {
        auto folder = producttest::presetRoot().getChildFile ("Stereo").getChildFile (category);
        folder.createDirectory();
        auto f = folder.getChildFile (fileName);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }
};
} // namespace

TEST_F (ProductPresets, FileBytesFollowTheLayout)
{
    auto p = producttest::makeProcessor();
    p->setParameterValue (DelayAmountL, 0.25f, false);
    p->setParameterValue (PolarityR, 1.0f, false);

    TaJucePreset preset (p.get(), "Drums", "Kick / In");
    preset.setTags ({ "live", "drums" });
    ASSERT_TRUE (preset.getFolder().createDirectory());
    ASSERT_TRUE (preset.captureFromProcessor());
    ASSERT_TRUE (preset.write());

    // The slash in "Kick / In" cannot stay in a file name, so it is stored as "&2F" and the file
    // sits under Stereo/Drums with the .tvp extension.
    const auto file = producttest::presetRoot().getChildFile ("Stereo").getChildFile ("Drums").getChildFile ("Kick &2F In.tvp");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file, preset.getFile());

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());

    // The product block is nested two levels deep under SpecificData and wrapped in JUCE's layout
    // with CR LF; a lone first instance holds the reference and carries all sixteen group names.
    const juce::String state =
        "    <StateInfo Version=\"2\" TrackName=\"Audio 1\" GroupID=\"0\" GroupReference=\"1\"\r\n"
        "               StoredGroupNames=\"1\" GroupNames0=\"Group A\" GroupNames1=\"Group B\"\r\n"
        "               GroupNames2=\"Group C\" GroupNames3=\"Group D\" GroupNames4=\"Group E\"\r\n"
        "               GroupNames5=\"Group F\" GroupNames6=\"Group G\" GroupNames7=\"Group H\"\r\n"
        "               GroupNames8=\"Group I\" GroupNames9=\"Group J\" GroupNames10=\"Group K\"\r\n"
        "               GroupNames11=\"Group L\" GroupNames12=\"Group M\" GroupNames13=\"Group N\"\r\n"
        "               GroupNames14=\"Group O\" GroupNames15=\"Group P\"/>\r\n";

    // Parameter values are floats written out as doubles, so 0.099f appears as
    // 0.098999999463558197021 and 0.25f stays exactly "0.25".
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<TARVOAudioPreset RegistryPath=\"Velidor_1\" Version=\"1.0.0.5\" FileVersion=\"1\">\r\n"
        "  <Parameters Routing=\"0.098999999463558197021\" TimecodeFramerate=\"0.0060000000521540641785\"\r\n"
        "              ParamMapVersion=\"0.0010000000474974513054\" Bypass=\"0\" BypassL=\"0\"\r\n"
        "              BypassR=\"0\" DelayAmountL=\"0.25\" DelayAmountR=\"0\" PolarityL=\"0\"\r\n"
        "              PolarityR=\"1\"/>\r\n"
        "  <SpecificData>\r\n"
        + state +
        "  </SpecificData>\r\n"
        "  <Tags>live drums</Tags>\r\n"
        "</TARVOAudioPreset>\r\n";

    EXPECT_EQ (expected, text);
    // A first byte of 0xEF would start a UTF-8 byte-order mark.
    EXPECT_NE (0xef, (unsigned char) static_cast<const char*> (data.getData())[0]) << "no byte-order mark";
    EXPECT_TRUE (tatest::hiddenFilesIn (producttest::presetRoot().getChildFile ("Stereo")).isEmpty()) << "the temporary file is gone";
    // Writing the preset also renames the current program after it.
    EXPECT_EQ (juce::String ("Kick / In"), p->getProgramName (p->getCurrentProgram()));
    EXPECT_EQ (1.0f, preset.getPresentMarker (PolarityR));
}

TEST_F (ProductPresets, StartupPresetLeavesTheNewInstancesIdentityAlone)
{
    // The instance that saves "Default" is group 3's reference, named "Kick", in a process
    // whose group names the user changed.
    auto writer = producttest::makeProcessor();
    // Group 3 is set through the parameter, and the writer then becomes that group's reference
    // before the preset is saved.
    writer->setParameterValue (MyGroupID, ta::encodeParamChoice (3), false);
    ASSERT_TRUE (VelidorProcessor::setGroupReference (writer.get(), 1));
    writer->setTrackName ("Kick");
    writer->renameGroup ("Drums");
    // The preset is saved while the group is named "Drums"; renaming afterwards shows whether the
    // preset's stored names overwrite the session's names when a new instance starts.
    ASSERT_TRUE (writer->saveDefaultPreset());
    writer->renameGroup ("Drums (live)");

    // A new instance takes the preset's values, not the writer's place in the session.
    auto p = producttest::makeProcessor (2);
    EXPECT_EQ (juce::String ("Default"), p->getCurrentPreset().getName());
    EXPECT_NE (juce::String ("Kick"), p->getTrackName());
    // The session's later name survives even though the start-up preset stored "Drums".
    EXPECT_EQ (juce::String ("Drums (live)"), VelidorProcessor::getGroupNameByIndex (3));
    EXPECT_EQ (2, ta::decodeParamChoice (writer->getParamRecord (GroupReference).value)) << "the reference stays with the writer";
    EXPECT_EQ (writer.get(), VelidorProcessor::findGroupReference (3).instance);

    // Loading the preset on purpose still brings its product state along.
    ASSERT_TRUE (p->loadPreset ({}, "Default"));
    EXPECT_EQ (juce::String ("Kick"), p->getTrackName());
    writer->renameGroup ({});
}

TEST_F (ProductPresets, ThePresetsTrackNameIsReadAndABadGroupIsLimited)
{
    auto p = producttest::makeProcessor();
    // The element names here are lowercase while StateInfo keeps its case, so the load shows that
    // the reader matches the outer element names regardless of case.
    writeFile ("Read", "Mixed.tvp",
               "<?xml version=\"1.0\"?>\n<tarvoaudiopreset><parameters DelayAmountL=\"0.5\"/>\n"
               "<specificdata><StateInfo Version=\"2\" TrackName=\"From file\" GroupID=\"0\"/></specificdata></tarvoaudiopreset>");
    ASSERT_TRUE (p->loadPreset ("Read", "Mixed"));
    EXPECT_EQ (juce::String ("From file"), p->getTrackName());

    // GroupID 77 lies past the sixteen groups and GroupReference 9 is also out of range; the delay
    // value must still load.
    writeFile ("Bad", "Case.tvp", "<TARVOAudioPreset><Parameters DelayAmountL=\"0.5\"/><SpecificData><StateInfo Version=\"2\" GroupID=\"77\" GroupReference=\"9\"/></SpecificData></TARVOAudioPreset>");
    producttest::LogCatcher log;
    EXPECT_TRUE (p->loadPreset ("Bad", "Case"));
    EXPECT_TRUE (log.contains ("out of range")) << log.all();
    EXPECT_EQ (0.5f, p->getParamRecord (DelayAmountL).value);
    // 77 is limited to the last group, 15, and that limited value is written back into the
    // MyGroupID record.
    EXPECT_EQ (15, ta::decodeParamChoice (p->getParamRecord (MyGroupID).value)) << "the stored group is repaired, not only read as the last";
}
