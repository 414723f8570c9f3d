// Preset files (escaping, bytes, reading, atomic writing), preset folders, lists and
// navigation, the start-up preset, and what malformed preset files and names do.

#include "StateTestSupport.h"

#include "support/ProcessEndChildren.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace TestParam;
using tatest::hiddenFilesIn;
using tatest::presetRoot;

namespace
{
class Presets : public tatest::FirstRunTest
{
protected:

    static juce::File stereoRoot()    { return presetRoot().getChildFile ("Stereo"); }

    /** Writes a preset of the processor's current values as category/name. */
    static bool savePreset (TestProcessor& p, const juce::String& category, const juce::String& name)
    {
        TaJucePreset preset (&p, category, name);
        preset.getFolder().createDirectory();
        preset.captureFromProcessor();
        return preset.write();
    }

    static juce::File writeFile (const juce::String& category, const juce::String& fileName, const juce::String& text)
    {
        auto folder = category.isEmpty() ? stereoRoot() : stereoRoot().getChildFile (category);
        folder.createDirectory();
        auto f = folder.getChildFile (fileName);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    static juce::String presetText (const juce::String& parameters, const juce::String& root = "TARVOAudioPreset")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " RegistryPath=\"TestProduct_1\" Version=\"0.1.0.0\" FileVersion=\"1\">"
               "<Parameters " + parameters + "/><Tags/></" + root + ">";
    }
};
} // namespace

//==============================================================================
TEST_F (Presets, NamesAreEscapedForFilesAndShownAsGiven)
{
    struct Case { const char* given; const char* file; const char* shown; };
    const Case cases[] =
    {
        { "Bass / Lead (old)",       "Bass &2F Lead &28old&29", "Bass / Lead (old)" },
        { "a\\b<c>d|e:f*g?h\"i",     "a&5Cb&3Cc&3Ed&7Ce&3Af&2Ag&3Fh&22i", "a\\b<c>d|e:f*g?h\"i" },
        { "Caf\xc3\xa9 #1 ~x",       "Caf 1 x",                 "Caf\xc3\xa9 #1 ~x" },
        { "..",                      "..",                      ".." },
        { "50% & more!",             "50% & more!",             "50% & more!" },
    };

    for (auto& c : cases)
    {
        const auto given = juce::String::fromUTF8 (c.given);
        TaJucePreset preset (nullptr, {}, given);
        EXPECT_EQ (juce::String::fromUTF8 (c.file), preset.getFileBaseName()) << c.given;
        EXPECT_EQ (juce::String::fromUTF8 (c.shown), preset.getDisplayName()) << c.given;
    }

    EXPECT_EQ (juce::String ("Bass / Lead"), ta::unescapePresetName ("Bass %2F Lead"));
    EXPECT_EQ (juce::String ("Bass &2f Lead"), ta::unescapePresetName ("Bass &2f Lead")) << "lower-case codes stay";
    EXPECT_EQ (juce::String ("a&2Fb"), ta::escapePresetName (ta::escapePresetName ("a/b"))) << "escaping twice changes nothing";
}

TEST_F (Presets, FileBytesFollowTheLayout)
{
    auto p = tatest::makeTestProcessor();
    p->setParameterValue (LevelA, 0.25f, false);
    p->setParameterValue (ToggleB, 1.0f, false);

    TaJucePreset preset (p.get(), "Drums", "Kick / In");
    preset.setTags ({ "live", "drums" });
    ASSERT_TRUE (preset.getFolder().createDirectory());
    ASSERT_TRUE (preset.captureFromProcessor());
    ASSERT_TRUE (preset.write());

    const auto file = stereoRoot().getChildFile ("Drums").getChildFile ("Kick &2F In.tvp");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file, preset.getFile());

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());

    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<TARVOAudioPreset RegistryPath=\"TestProduct_1\" Version=\"0.1.0.0\" FileVersion=\"1\">\r\n"
        "  <Parameters Routing=\"0.098999999463558197021\" TimecodeFramerate=\"0.0060000000521540641785\"\r\n"
        "              ParamMapVersion=\"0.0010000000474974513054\" Bypass=\"0\" SwitchA=\"0\"\r\n"
        "              SwitchB=\"0\" LevelA=\"0.25\" LevelB=\"0\" ToggleA=\"0\" ToggleB=\"1\"/>\r\n"
        "  <SpecificData>\r\n"
        "    <TestState Label=\"Test\" Number=\"0\"/>\r\n"
        "  </SpecificData>\r\n"
        "  <Tags>live drums</Tags>\r\n"
        "</TARVOAudioPreset>\r\n";

    EXPECT_EQ (expected, text);
    EXPECT_NE (0xef, (unsigned char) static_cast<const char*> (data.getData())[0]) << "no byte-order mark";
    EXPECT_TRUE (hiddenFilesIn (stereoRoot()).isEmpty()) << "the temporary file is gone";
    EXPECT_EQ (juce::String ("Kick / In"), p->getProgramName (p->getCurrentProgram()));
    EXPECT_EQ (1.0f, preset.getPresentMarker (ToggleB));
}

TEST_F (Presets, WritingReplacesTheWholeFileOrNothing)
{
    auto p = tatest::makeTestProcessor();

    // Not captured: nothing is written.
    TaJucePreset uncaptured (p.get(), {}, "Nothing");
    EXPECT_FALSE (uncaptured.write());
    EXPECT_FALSE (uncaptured.fileExists());

    // The writer creates no folder: a missing category fails and leaves nothing behind.
    TaJucePreset missing (p.get(), "Missing", "X");
    missing.captureFromProcessor();
    EXPECT_FALSE (missing.write());
    EXPECT_FALSE (stereoRoot().getChildFile ("Missing").exists());

    // A long old file is replaced whole by a shorter one.
    const auto old = writeFile ("Cat", "Short.tvp", juce::String::repeatedString ("old ", 5000));
    p->setParameterValue (LevelB, 0.5f, false);
    EXPECT_TRUE (savePreset (*p, "Cat", "Short"));
    EXPECT_FALSE (old.loadFileAsString().contains ("old "));
    EXPECT_TRUE (old.loadFileAsString().endsWith ("</TARVOAudioPreset>\r\n"));

    // A directory in the way of the file is not replaced, and no temporary file stays.
    stereoRoot().getChildFile ("Cat").getChildFile ("Blocked.tvp").createDirectory();
    stereoRoot().getChildFile ("Cat").getChildFile ("Blocked.tvp").getChildFile ("keep").replaceWithText ("keep");
    tatest::LogCatcher log;
    EXPECT_FALSE (savePreset (*p, "Cat", "Blocked"));
    EXPECT_TRUE (stereoRoot().getChildFile ("Cat").getChildFile ("Blocked.tvp").getChildFile ("keep").existsAsFile());
    EXPECT_TRUE (hiddenFilesIn (stereoRoot()).isEmpty()) << hiddenFilesIn (stereoRoot()).joinIntoString (", ");
    EXPECT_TRUE (log.contains ("could not be written"));
}

TEST_F (Presets, ReadingIgnoresLetterCaseOfTagsAndFallsBackPerValue)
{
    auto p = tatest::makeTestProcessor();
    writeFile ("Read", "Mixed.tvp",
               "<?xml version=\"1.0\"?>\n<tarvoaudiopreset FileVersion=\" 7x\"><parameters LevelA=\"0.5\" LevelB=\"zz\" "
               "ToggleA=\"nan\" ToggleB=\"  1\" SwitchA=\"7\"/>\n<specificdata><TestState Label=\"From file\" Number=\"3\"/></specificdata>"
               "<tags>one \"two three\"\tfour\r\n</tags></tarvoaudiopreset>");

    ASSERT_TRUE (p->loadPreset ("Read", "Mixed"));
    const auto preset = p->getCurrentPreset();

    EXPECT_EQ (0.5f, p->getParamRecord (LevelA).value);
    EXPECT_EQ (0.0f, p->getParamRecord (LevelB).value) << "no number reads as 0";
    EXPECT_EQ (0.0f, p->getParamRecord (ToggleA).value) << "NaN counts as absent: the default";
    EXPECT_EQ (-1.0f, preset.getPresentMarker (ToggleA));
    EXPECT_EQ (1.0f, p->getParamRecord (ToggleB).value);
    EXPECT_EQ (1.0f, p->getParamRecord (SwitchA).value) << "limited to 1";
    EXPECT_EQ (-1.0f, preset.getPresentMarker (Bypass)) << "absent";
    EXPECT_EQ (juce::String ("From file"), p->label);
    EXPECT_EQ (3, p->number);
    EXPECT_EQ ((juce::StringArray { "one", "\"two three\"", "four" }), preset.getTags());
    EXPECT_EQ (p->getParamMapVersion(), preset.getFileVersion()) << "brought to the code's version after loading";

    // A document without SpecificData keeps the product state it had.
    TaJucePreset again = preset;
    auto xml = juce::parseXML ("<TARVOAudioPreset><Parameters LevelA=\"0.1\"/></TARVOAudioPreset>");
    ASSERT_TRUE (again.read (xml.get()));
    EXPECT_TRUE (again.getSpecificData() == preset.getSpecificData());

    // Another root is no preset.
    auto other = juce::parseXML ("<NotAPreset><Parameters LevelA=\"0.1\"/></NotAPreset>");
    EXPECT_FALSE (again.read (other.get()));
    EXPECT_FALSE (again.applyToProcessor());
}

//==============================================================================
TEST_F (Presets, FoldersDependOnLayoutAndInstallation)
{
    auto stereo = tatest::makeTestProcessor (2);
    auto mono = tatest::makeTestProcessor (1);

    EXPECT_EQ (stereoRoot(), ta::getUserPresetFolder (stereo.get()));
    EXPECT_EQ (presetRoot().getChildFile ("Mono"), ta::getUserPresetFolder (mono.get()));
    EXPECT_EQ (presetRoot(), ta::getUserPresetFolder (nullptr));

    // Without an installation the installed category lies in the user location.
    EXPECT_EQ (stereoRoot().getChildFile ("Installed"), TaJucePreset (stereo.get(), "Installed", "x").getFolder());

    const auto install = tatest::scratchRoot().getChildFile ("install");
    ta::writeProductRegistryString ("Install Folder", install.getFullPathName());
    EXPECT_EQ (install.getChildFile ("Presets").getChildFile ("Stereo").getChildFile ("Installed"),
               TaJucePreset (stereo.get(), "Installed", "x").getFolder());
    EXPECT_EQ (stereoRoot().getChildFile ("installed"), TaJucePreset (stereo.get(), "installed", "x").getFolder())
        << "installed categories match with case";
    ta::deleteProductRegistryValue ("Install Folder");

    // Stereo and mono instances have their own "Default".
    stereo->setParameterValue (LevelA, 0.3f, false);
    EXPECT_TRUE (stereo->saveDefaultPreset());
    EXPECT_TRUE (stereoRoot().getChildFile ("Default.tvp").existsAsFile());
    int index = -1;
    ta::findDefaultPreset (mono.get(), index);
    EXPECT_EQ (-1, index);
    ta::findDefaultPreset (stereo.get(), index);
    EXPECT_EQ (0, index);
}

TEST_F (Presets, CategoriesAndPresetsAreListedInOrder)
{
    auto p = tatest::makeTestProcessor();
    presetRoot().deleteRecursively();

    EXPECT_EQ ((juce::StringArray { "Installed" }), ta::getPresetCategories (p.get()));
    EXPECT_TRUE (stereoRoot().getChildFile ("User").isDirectory());
    EXPECT_EQ ((juce::StringArray { "Installed", "User" }), ta::getPresetCategories (p.get()));

    for (auto* c : { "b", "A", "c", "Installed", "a &28x&29" })
        stereoRoot().getChildFile (c).createDirectory();
    stereoRoot().getChildFile (".hidden").createDirectory();
    EXPECT_EQ ((juce::StringArray { "Installed", "A", "a (x)", "b", "c", "User" }), ta::getPresetCategories (p.get()));

    for (auto* f : { "b.tvp", "A.tvp", "&28old&29.tvp", ".hidden.tvp", "notes.txt" })
        writeFile ("b", f, "x");
    stereoRoot().getChildFile ("b").getChildFile ("sub.tvp").createDirectory();
    EXPECT_EQ ((juce::StringArray { "(old)", "A", "b" }), ta::getPresetsInCategory (p.get(), "b"));

    int index = -2;
    auto list = ta::findPresetIndex (p.get(), "b", "A", index);
    EXPECT_EQ (3, list.size());
    EXPECT_EQ (1, index);
    EXPECT_EQ (juce::String ("b"), list[2].getName());
    EXPECT_EQ (juce::String(), list[7].getName()) << "outside the list: an empty preset";

    // Stepping stays in the category and wraps; a name that is gone gives the first.
    EXPECT_EQ (juce::String ("b"), ta::getNextPreset (p.get(), "b", "A").getName());
    EXPECT_EQ (juce::String ("(old)"), ta::getNextPreset (p.get(), "b", "b").getName());
    EXPECT_EQ (juce::String ("b"), ta::getPreviousPreset (p.get(), "b", "(old)").getName());
    EXPECT_EQ (juce::String ("(old)"), ta::getNextPreset (p.get(), "b", "deleted").getName());
    EXPECT_EQ (juce::String ("(old)"), ta::getPreviousPreset (p.get(), "b", "deleted").getName());
    EXPECT_EQ (juce::String ("b"), ta::getNextPreset (p.get(), "b", "deleted").getCategory());

    // An empty category falls back to the first preset: the installed category is empty too.
    const auto first = ta::getNextPreset (p.get(), "c", "x");
    EXPECT_EQ (juce::String(), first.getName());
    EXPECT_EQ (juce::String(), first.getCategory());
    EXPECT_FALSE (first.fileExists());
}

TEST_F (Presets, NavigationParametersStepLoadAndUndo)
{
    auto p = tatest::makeTestProcessor();

    const float values[] = { 0.1f, 0.2f, 0.3f };
    const char* names[] = { "One", "Three", "Two" };   // listed in this order
    for (int k = 0; k < 3; ++k)
    {
        p->setParameterValue (LevelA, values[k], false);
        ASSERT_TRUE (savePreset (*p, "Nav", names[k]));
    }

    ASSERT_TRUE (p->loadPreset ("Nav", "One"));
    EXPECT_EQ (0.1f, p->getParamRecord (LevelA).value);
    p->clearUndoHistory();

    auto step = [&] (int parameter)
    {
        p->beginNewTransaction();
        p->setParameterValue (parameter, 1.0f, false);
    };

    step (PresetNext);
    EXPECT_EQ (juce::String ("Three"), p->getCurrentPreset().getName());
    EXPECT_EQ (0.2f, p->getParamRecord (LevelA).value);
    EXPECT_EQ (juce::String ("Three"), p->getProgramName (p->getCurrentProgram()));

    step (PresetNext);
    EXPECT_EQ (juce::String ("Two"), p->getCurrentPreset().getName());
    step (PresetNext);
    EXPECT_EQ (juce::String ("One"), p->getCurrentPreset().getName()) << "wraps within the category";
    step (PresetPrev);
    EXPECT_EQ (juce::String ("Two"), p->getCurrentPreset().getName());
    EXPECT_EQ (0.3f, p->getParamRecord (LevelA).value);

    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_EQ (juce::String ("One"), p->getCurrentPreset().getName());
    EXPECT_EQ (0.1f, p->getParamRecord (LevelA).value);

    // A preset that does not load is skipped in the direction of travel.
    writeFile ("Nav", "Three.tvp", "this is not XML");
    step (PresetNext);
    EXPECT_EQ (juce::String ("Two"), p->getCurrentPreset().getName());
    EXPECT_EQ (0.3f, p->getParamRecord (LevelA).value);
}

TEST_F (Presets, TheBaseSelectsAndLoadsFirstNextDefaultAndCurrentPresets)
{
    auto p = tatest::makeTestProcessor();
    EXPECT_EQ (stereoRoot(), ta::getInstalledPresetFolder (p.get())) << "without an installation: the user location";

    // The first preset is the first one of the first category ("Installed").
    writeFile ("Installed", "First.tvp", presetText ("LevelA=\"0.1\""));
    for (auto* name : { "A", "B" })
    {
        p->setParameterValue (LevelA, juce::String (name) == "A" ? 0.2f : 0.3f, false);
        ASSERT_TRUE (savePreset (*p, "Cat", name));
    }

    EXPECT_TRUE (p->loadFirstPreset());
    EXPECT_EQ (juce::String ("First"), p->getCurrentPreset().getName());
    EXPECT_EQ (0.1f, p->value (LevelA));

    ASSERT_TRUE (p->loadPreset ("Cat", "A"));
    p->selectNextPreset();   // names the next one, loads nothing
    EXPECT_EQ (juce::String ("B"), p->getCurrentPreset().getName());
    EXPECT_EQ (0.2f, p->value (LevelA));
    EXPECT_TRUE (p->loadCurrentPreset());
    EXPECT_EQ (0.3f, p->value (LevelA));
    EXPECT_TRUE (p->loadNextPreset());
    EXPECT_EQ (juce::String ("A"), p->getCurrentPreset().getName()) << "wraps within the category";
    EXPECT_EQ (0.2f, p->value (LevelA));
    p->selectPreviousPreset();
    EXPECT_EQ (juce::String ("B"), p->getCurrentPreset().getName());

    // "Default" loads only once there is one.
    EXPECT_FALSE (p->loadDefaultPreset());
    p->setParameterValue (LevelA, 0.4f, false);
    ASSERT_TRUE (p->saveDefaultPreset());
    p->setParameterValue (LevelA, 0.0f, false);
    EXPECT_TRUE (p->loadDefaultPreset());
    EXPECT_EQ (0.4f, p->value (LevelA));
    EXPECT_EQ (juce::String ("Default"), p->getCurrentPreset().getName());
}

TEST_F (Presets, ModifiedComparesOnlyWhatThePresetHeld)
{
    auto p = tatest::makeTestProcessor();
    writeFile ("Mod", "P.tvp", presetText ("LevelA=\"0.5\" Routing=\"0.099\""));
    ASSERT_TRUE (p->loadPreset ("Mod", "P"));
    EXPECT_FALSE (p->isPresetModified());

    p->setParameterValue (LevelB, 0.7f, false);     // not in the file
    EXPECT_FALSE (p->isPresetModified());
    p->setParameterValue (Routing, 0.054f, false);        // excluded from presets
    EXPECT_FALSE (p->isPresetModified());
    p->setParameterValue (LevelA, 0.50001f, false);
    EXPECT_TRUE (p->isPresetModified());
}

//==============================================================================
TEST_F (Presets, StartupPresetLoadsAtFirstPrepareAndBecomesTheHostDefault)
{
    {
        auto writer = tatest::makeTestProcessor();
        writer->setParameterValue (LevelA, 0.4f, false);
        writer->setParameterValue (ToggleA, 1.0f, false);
        ASSERT_TRUE (writer->saveDefaultPreset());
    }

    // Stereo is the layout a new instance already has: only prepareToPlay runs the work.
    auto p = tatest::makeTestProcessor (2);
    EXPECT_EQ (0.4f, p->getParamRecord (LevelA).value);
    EXPECT_EQ (1.0f, p->getParamRecord (ToggleA).value);
    EXPECT_EQ (juce::String ("Default"), p->getCurrentPreset().getName());
    EXPECT_EQ (0.4f, p->getHostParameterObject (LevelA)->getDefaultValue());
    tatest::pumpMessages (60);
    EXPECT_FALSE (p->canUndo()) << "loading the start-up preset is no undo step";

    // A mono instance has its own folder (no "Default" there): nothing is applied.
    auto mono = tatest::makeTestProcessor (1);
    EXPECT_EQ (0.0f, mono->getParamRecord (LevelA).value);
}

namespace
{
class CountingProcessor : public TestProcessor
{
public:
    void loadStartupPreset() override   { ++startupLoads; TestProcessor::loadStartupPreset(); }
    int startupLoads = 0;
};
} // namespace

TEST_F (Presets, LayoutBeforeRestoreGivesTheStartupPresetThenTheChunk)
{
    juce::MemoryBlock chunk;
    {
        auto source = tatest::makeTestProcessor (1);
        source->setParameterValue (LevelA, 0.9f, false);
        chunk = tatest::saveState (*source);

        source->setParameterValue (LevelA, 0.6f, false);
        ASSERT_TRUE (source->saveDefaultPreset());   // the mono "Default"
    }

    std::unique_ptr<CountingProcessor> p (new CountingProcessor());
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p->setBusesLayout (mono));

    EXPECT_EQ (1, p->startupLoads);
    EXPECT_EQ (0.6f, p->getParamRecord (LevelA).value) << "the start-up preset";

    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (1, p->startupLoads) << "the first prepare does not run the work again";

    tatest::restoreState (*p, chunk);
    EXPECT_EQ (0.9f, p->getParamRecord (LevelA).value) << "then the chunk's values";

    // After a restore a layout change only re-reads the preset file.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p->setBusesLayout (stereo));
    EXPECT_EQ (1, p->startupLoads);
    EXPECT_EQ (0.9f, p->getParamRecord (LevelA).value);
}

//==============================================================================
TEST_F (Presets, NamesThatLeaveTheirFolderAreRefusedBeforeAnyFileOperation)
{
    auto p = tatest::makeTestProcessor();
    ta::getPresetCategories (p.get());

    // Sentinels next to and above the user preset folder.
    const auto sibling = presetRoot().getChildFile ("Mono").getChildFile ("keep.tvp");
    const auto above = presetRoot().getChildFile ("keep.txt");
    sibling.getParentDirectory().createDirectory();
    sibling.replaceWithText ("keep");
    above.replaceWithText ("keep");
    const auto before = tatest::snapshotFilesOutsidePresets();

    tatest::LogCatcher log;

    for (auto* name : { "", ".", "..", "../Mono", "../..", "/", "\\" })
    {
        SCOPED_TRACE (name);
        const bool safeAfterEscaping = juce::String (name).containsAnyOf ("/\\");

        EXPECT_FALSE (ta::deletePresetCategory (p.get(), name));
        EXPECT_FALSE (ta::deletePreset (p.get(), name, "keep"));
        EXPECT_FALSE (ta::deletePreset (p.get(), "", name));
        EXPECT_EQ (safeAfterEscaping, ta::createPresetCategory (p.get(), name));

        p->loadPreset (name, "keep");
        EXPECT_FALSE (p->getCurrentPreset().isLoaded());

        TaJucePreset preset (p.get(), name, "keep");
        preset.captureFromProcessor();
        const bool written = preset.write();
        EXPECT_EQ (safeAfterEscaping || juce::String (name).isEmpty(), written) << "the empty name is the root category";
        if (written)
        {
            EXPECT_TRUE (preset.getFile().isAChildOf (stereoRoot()));
        }
    }

    EXPECT_TRUE (stereoRoot().isDirectory());
    EXPECT_TRUE (stereoRoot().getChildFile ("User").isDirectory());
    EXPECT_EQ (juce::String ("keep"), sibling.loadFileAsString());
    EXPECT_EQ (juce::String ("keep"), above.loadFileAsString());
    EXPECT_TRUE (before == tatest::snapshotFilesOutsidePresets());
    EXPECT_TRUE (log.contains ("refused")) << log.all();

    // Deleting a real category removes it and nothing else.
    ASSERT_TRUE (ta::createPresetCategory (p.get(), "Old / Stuff"));
    writeFile ("Old &2F Stuff", "x.tvp", "x");
    EXPECT_TRUE (ta::deletePreset (p.get(), "Old / Stuff", "x"));
    EXPECT_TRUE (ta::deletePresetCategory (p.get(), "Old / Stuff"));
    EXPECT_FALSE (stereoRoot().getChildFile ("Old &2F Stuff").exists());
    EXPECT_TRUE (stereoRoot().getChildFile ("User").isDirectory());

    // The installed category is never changed.
    EXPECT_FALSE (ta::createPresetCategory (p.get(), "Installed"));
    EXPECT_FALSE (ta::deletePresetCategory (p.get(), "Installed"));
}

TEST_F (Presets, MalformedPresetFilesLoadNothingHarmful)
{
    auto p = tatest::makeTestProcessor();
    const auto secret = tatest::scratchRoot().getChildFile ("secret.txt");
    secret.replaceWithText ("TOP-SECRET");

    const auto deep = juce::String::repeatedString ("<a>", 50000);

    struct Case { const char* name; std::function<void (const juce::File&)> make; const char* logged; bool loads; float delayL; };
    const Case cases[] =
    {
        { "empty file",        [] (const juce::File& f) { f.replaceWithText (""); }, "there is no root element", false, 0.25f },
        { "truncated",         [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?><TARVOAudioPreset><Parameters LevelA=\"0."); }, "not read", false, 0.25f },
        { "not XML",           [] (const juce::File& f) { f.replaceWithText ("\x01\x02 binary"); }, "not read", false, 0.25f },
        { "another root",      [] (const juce::File& f) { f.replaceWithText ("<Preset><Parameters LevelA=\"0.5\"/></Preset>"); }, "is not a preset", false, 0.25f },
        { "external entity",   [secret] (const juce::File& f) { f.replaceWithText ("<!DOCTYPE x [<!ENTITY s SYSTEM \"" + secret.getFullPathName()
                                   + "\">]><TARVOAudioPreset><Parameters LevelA=\"0.5\"/><Tags>&s;</Tags></TARVOAudioPreset>"); },
                               "document type declarations", false, 0.25f },
        { "processing instruction before text", [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><?pi?>text<Parameters LevelA=\"0.5\"/></TARVOAudioPreset>"); },
                               "processing instructions", false, 0.25f },
        { "deep nesting",      [deep] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset>" + deep); }, "nested more than", false, 0.25f },
        { "too large",         [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Tags>" + juce::String::repeatedString ("x", 5 << 20) + "</Tags></TARVOAudioPreset>"); },
                               "more than the", false, 0.25f },
        { "a directory",       [] (const juce::File& f) { f.createDirectory(); }, "", false, 0.25f },
        { "a named pipe",      [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, "not a regular file", false, 0.25f },
        { "invalid UTF-8",     [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Parameters LevelA=\"0.5\"/><Tags>\xff</Tags></TARVOAudioPreset>", false, false, nullptr);
                                                          juce::MemoryBlock m; f.loadFileAsData (m); auto* d = static_cast<char*> (m.getData());
                                                          for (size_t i = 0; i < m.getSize(); ++i) if ((unsigned char) d[i] == 0xc3) { d[i] = (char) 0xff; d[i + 1] = ' '; }
                                                          f.replaceWithData (m.getData(), m.getSize()); },
                               "Latin-1", true, 0.5f },
        { "value nan",         [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Parameters LevelA=\"nan\"/></TARVOAudioPreset>"); }, "not finite", true, 0.0f },
        { "value inf",         [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Parameters LevelA=\"inf\"/></TARVOAudioPreset>"); }, "not finite", true, 0.0f },
        { "value 1e999",       [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Parameters LevelA=\"1e999\"/></TARVOAudioPreset>"); }, "not finite", true, 0.0f },
        { "value 2.5",         [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Parameters LevelA=\"2.5\"/></TARVOAudioPreset>"); }, "outside 0..1", true, 1.0f },
        { "value -3",          [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Parameters LevelA=\"-3\"/></TARVOAudioPreset>"); }, "outside 0..1", true, 0.0f },
        { "bad product state", [] (const juce::File& f) { f.replaceWithText ("<TARVOAudioPreset><Parameters LevelA=\"0.5\"/><SpecificData><OtherState/></SpecificData></TARVOAudioPreset>"); },
                               "was not restored", true, 0.5f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p->setParameterValue (LevelA, 0.25f, false);
        auto file = stereoRoot().getChildFile ("Bad").getChildFile ("Case.tvp");
        file.getParentDirectory().createDirectory();
        c.make (file);
        const auto before = tatest::snapshotFilesOutsidePresets();

        tatest::LogCatcher log;
        EXPECT_EQ (c.loads, p->loadPreset ("Bad", "Case"));

        if (juce::String (c.logged).isNotEmpty())
        {
            EXPECT_TRUE (log.contains (c.logged)) << log.all();
        }
        EXPECT_EQ (c.delayL, p->getParamRecord (LevelA).value);
        EXPECT_TRUE (tatest::allProgramValuesValid (*p));
        EXPECT_FALSE (p->getCurrentPreset().getTags().joinIntoString (" ").contains ("SECRET"));
        EXPECT_TRUE (before == tatest::snapshotFilesOutsidePresets());

        file.deleteRecursively();
    }

    secret.deleteFile();
}

//==============================================================================
namespace
{
/** Set as the static objects made before the exit order's latest refresh go (JUCE's own among
    them in a plug-in: its string pool, which a preset's XML reads). */
std::atomic<bool> staticObjectsGone { false };

struct GoneMark
{
    ~GoneMark()     { staticObjectsGone = true; }
};

/** A start-up preset whose load goes on 600 ms after the file was read (a loaded machine), and
    notes whether the static objects went meanwhile. */
class SlowStartupProcessor : public TestProcessor
{
public:
    void loadStartupPreset() override
    {
        TestProcessor::loadStartupPreset();
        const auto end = tatest::processend::steadyMs() + 600;
        while (tatest::processend::steadyMs() < end)
            if (staticObjectsGone.load())
                wentMeanwhile = true;
    }

    static inline std::atomic<bool> wentMeanwhile { false };
};
} // namespace

// A host makes an instance and prepares it on a thread of its own while another of its threads
// calls exit(): the first preparation loads the start-up preset (the file read into JUCE's XML
// and identifiers), and the static objects must not go while it does. In a child process a
// static object made before the instance stands for JUCE's own, and an exit handler registered
// first, which runs last, for the host's own exit code: it keeps the host until the preparation
// has returned and says whether the static objects went meanwhile.
TEST (PresetsProcessEnd, AFirstPreparationUnderWayIsWaitedForBeforeTheStaticObjectsGo)
{
    if (tatest::processEndChildIndex() >= 0)
    {
        tatest::removeScratchHomeAtExit();
        static std::atomic<int> preparation { 0 };     // 1 under way, 2 returned
        std::atexit ([]
        {
            const auto giveUpAt = tatest::processend::steadyMs() + 10000;
            while (preparation.load() == 1 && tatest::processend::steadyMs() < giveUpAt)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (SlowStartupProcessor::wentMeanwhile.load())
            {
                std::printf ("ERROR: the static objects went while the first preparation loaded the start-up preset\n");
                std::fflush (stdout);
                std::_Exit (3);
            }
        });
        static GoneMark mark;

        {
            auto writer = tatest::makeTestProcessor();
            writer->setParameterValue (LevelA, 0.4f, false);
            if (! writer->saveDefaultPreset())
                tatest::giveUpProcessEnd ("no start-up preset could be written");
        }

        auto* instance = new SlowStartupProcessor();
        std::thread ([]
        {
            while (preparation.load() != 1)
                std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            tatest::endProcessNow();
        }).detach();

        preparation = 1;
        instance->prepareToPlay (48000.0, 512);
        preparation = 2;
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }

    for (const auto& run : tatest::runProcessEnds ({ "exit() as an instance's first preparation loads its start-up preset" }))
        tatest::expectEndedCleanly (run);
}
