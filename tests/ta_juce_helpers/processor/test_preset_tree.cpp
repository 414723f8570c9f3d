// Names typed for presets and categories, and the preset tree that the preset file browser
// changes files through: create, rename, move, copy and delete of presets and categories in
// a real preset folder of the test product, numbered names, and refusals that leave every
// file inside and outside the tree as it was (links pointing outside included).

#include "StateTestSupport.h"
#include "support/ProcessLogLines.h"

#include "ta_juce_helpers/processor/TaJucePresetNames.h"
#include "ta_juce_helpers/processor/TaJucePresetTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using tatest::presetRoot;
using Problem = ta::PresetNameProblem;

namespace
{
/** Every entry below a folder (links not followed): path -> kind and content. */
std::map<std::string, std::string> snapshot (const juce::File& root)
{
    // Keys are paths relative to the given folder, so two snapshots of the same folder compare
    // equal exactly when no entry was added, removed or changed.
    std::map<std::string, std::string> entries;
    // A std::function lets the lambda call itself for subfolders.
    std::function<void (const juce::File&)> walk = [&] (const juce::File& folder)
    {
        // The search is not recursive and does not follow links; recursion happens below, and only
        // into real folders.
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*", juce::File::FollowSymlinks::no))
        {
            // lstat describes a link itself rather than its target, so a link is recorded as a
            // link and is never walked into.
            struct stat st {};
            ::lstat (f.getFullPathName().toRawUTF8(), &st);
            const auto key = f.getRelativePathFrom (root).toStdString();
            // A link's entry holds its target path, so a retargeted link counts as a change.
            if (S_ISLNK (st.st_mode))
                entries[key] = "link -> " + f.getLinkedTarget().getFullPathName().toStdString();
            else if (S_ISDIR (st.st_mode))
            {
                entries[key] = "folder";
                walk (f);
            }
            else
                entries[key] = "file " + tatest::readRawFile (f);
        }
    };
    walk (root);
    return entries;
}

class PresetTree : public tatest::FirstRunTest
{
protected:
    // The base fixture is set up before the processor is made, and TearDown undoes the steps in
    // reverse order.
    void SetUp() override
    {
        tatest::FirstRunTest::SetUp();
        // A two-channel processor at 48 kHz with 512-sample blocks, as a VST3; each test builds
        // its preset tree from it, and the tree's root must be the Stereo folder below the preset
        // root.
        processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
        root = presetRoot().getChildFile ("Stereo");
        // A folder beside the tree, holding one file and one file in a subfolder: the targets for
        // links, and the snapshot that must never change.
        outside = tatest::makeScratchFolder ("outside");
        ASSERT_TRUE (tatest::writeRawFile (outside.getChildFile ("secret.tvp"), "outside the tree"));
        ASSERT_TRUE (tatest::writeRawFile (outside.getChildFile ("sub/deep.tvp"), "deep outside"));
    }

    void TearDown() override
    {
        outside.deleteRecursively();
        processor.reset();
        tatest::FirstRunTest::TearDown();
    }

    juce::File preset (const juce::String& category, const juce::String& fileName) const
    {
        // An empty category stands for the root folder itself.
        return (category.isEmpty() ? root : root.getChildFile (category)).getChildFile (fileName);
    }

    void makePreset (const juce::String& category, const juce::String& fileName, const std::string& bytes = "preset")
    {
        // A failed ASSERT inside this void helper returns only from the helper, not from the
        // calling test.
        ASSERT_TRUE (tatest::writeRawFile (preset (category, fileName), bytes));
    }

    void link (const juce::File& at, const juce::File& target)
    {
        // symlink fails when the parent folder of the link is missing, so it is created first.
        at.getParentDirectory().createDirectory();
        // symlink returns 0 on success, and the link stores the target path as given.
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
    }

    tatest::TestProcessorPtr processor;
    juce::File root, outside;
};
} // namespace

//==============================================================================
TEST (PresetNames, OnlyOnePlainNameIsAccepted)
{
    struct Case { juce::String name; Problem expected; };
    const Case cases[] =
    {
        { "Pad",                                Problem::none },
        { "Bass / Lead",                        Problem::separator },
        { "Bass (old) & more!",                 Problem::none },
        { juce::String::fromUTF8 ("Caf\xc3\xa9"), Problem::none },
        { "",                                   Problem::empty },
        { "   ",                                Problem::empty },
        { "..",                                 Problem::dotName },
        { ".",                                  Problem::dotName },
        { "../Stereo",                          Problem::separator },
        { "a\\b",                               Problem::separator },
        { "c:d",                                Problem::separator },
        { "tab\there",                          Problem::controlCharacter },
        { "line\nfeed",                         Problem::controlCharacter },
        { juce::String::charToString (0x7f),    Problem::controlCharacter },
        { juce::String::charToString (0x85),    Problem::controlCharacter },
        { " lead",                              Problem::edgeSpaceOrDot },
        { "trail ",                             Problem::edgeSpaceOrDot },
        { ".hidden",                            Problem::edgeSpaceOrDot },
        { "name.",                              Problem::edgeSpaceOrDot },
        { "CON",                                Problem::reservedDeviceName },
        { "nul.tvp",                            Problem::reservedDeviceName },
        { "Com7",                               Problem::reservedDeviceName },
        { "LPT9.txt",                           Problem::reservedDeviceName },
        { "COM0",                               Problem::none },
        { "CONSOLE",                            Problem::none },
        { juce::String::repeatedString ("x", 64), Problem::none },
        { juce::String::repeatedString ("x", 65), Problem::tooLong },
        { juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9"), Problem::nothingLeft },
        { juce::String::fromUTF8 ("\xc3\xa9.\xc3\xa9"), Problem::nothingLeft },
    };

    // The message adds the description of the problem that was actually found.
    for (auto& c : cases)
        EXPECT_EQ (ta::checkPresetItemName (c.name), c.expected) << c.name.quoted() << ": " << ta::describePresetNameProblem (ta::checkPresetItemName (c.name));
}

//==============================================================================
TEST_F (PresetTree, PresetsAndCategoriesAreCreatedRenamedMovedCopiedAndDeleted)
{
    TaJucePresetTree tree (processor.get());
    // The tree's root is the processor's Stereo preset folder.
    ASSERT_EQ (tree.getRoot(), root);

    ASSERT_TRUE (tree.createCategory ("Drums"));
    ASSERT_TRUE (root.getChildFile ("Drums").isDirectory());
    // Creating a category that already exists counts as success.
    EXPECT_TRUE (tree.createCategory ("Drums")) << "an existing category counts as created";

    makePreset ("Drums", "Kick.tvp", "kick bytes");
    // A copy without a new name gets the first free number, here "Kick 1".
    ASSERT_TRUE (tree.copyPreset ("Drums", "Kick"));
    EXPECT_EQ (tatest::readRawFile (preset ("Drums", "Kick 1.tvp")), "kick bytes");

    ASSERT_TRUE (tree.renamePreset ("Drums", "Kick 1", "Kick (Room)"));
    EXPECT_FALSE (preset ("Drums", "Kick 1.tvp").exists());
    EXPECT_EQ (tatest::readRawFile (preset ("Drums", "Kick &28Room&29.tvp")), "kick bytes") << "the typed name is escaped in the file name";

    // movePreset takes the typed name "Kick (Room)", not the escaped file name.
    ASSERT_TRUE (tree.movePreset ("Drums", "Kick (Room)", "Rooms"));
    EXPECT_FALSE (preset ("Drums", "Kick &28Room&29.tvp").exists());
    EXPECT_EQ (tatest::readRawFile (preset ("Rooms", "Kick &28Room&29.tvp")), "kick bytes") << "a missing target category is created";

    makePreset ("Drums", "Snare &2F Rim.tvp", "snare");
    // The listed name "Snare / Rim" names the single file "Snare &2F Rim.tvp", and its copy
    // becomes "Snare &2F Rim 1.tvp".
    ASSERT_TRUE (tree.copyPreset ("Drums", "Snare / Rim")) << "listed names that hold a separator stay one escaped entry";
    EXPECT_EQ (tatest::readRawFile (preset ("Drums", "Snare &2F Rim 1.tvp")), "snare");

    makePreset ("Drums", "Sub/Deep.tvp", "deep");   // a folder inside the category is copied along
    // The whole folder, subfolders included, reaches the new name and the old folder is removed.
    ASSERT_TRUE (tree.renameCategory ("Drums", "Percussion"));
    EXPECT_FALSE (root.getChildFile ("Drums").exists());
    EXPECT_EQ (tatest::readRawFile (preset ("Percussion", "Kick.tvp")), "kick bytes");
    EXPECT_EQ (tatest::readRawFile (preset ("Percussion", "Sub/Deep.tvp")), "deep");

    ASSERT_TRUE (tree.deletePreset ("Percussion", "Kick"));
    EXPECT_FALSE (preset ("Percussion", "Kick.tvp").exists());
    // deleteCategory removes the category even though it still holds the Snare files and Sub/Deep.
    ASSERT_TRUE (tree.deleteCategory ("Percussion"));
    EXPECT_FALSE (root.getChildFile ("Percussion").exists());

    makePreset ({}, "Default.tvp");
    EXPECT_TRUE (tree.deletePreset ({}, "Default")) << "presets of the root category are the user's too";
}

TEST_F (PresetTree, TakenNamesAreNumberedAndNothingIsOverwritten)
{
    TaJucePresetTree tree (processor.get());
    makePreset ("Keys", "Pad.tvp", "pad");
    makePreset ("Keys", "Pad 1.tvp", "pad one");
    makePreset ("Keys", "Lead.tvp", "lead");
    makePreset ("Other", "Pad.tvp", "other pad");

    // "Pad 1" already exists, so the copy takes the next free number.
    ASSERT_TRUE (tree.copyPreset ("Keys", "Pad"));
    EXPECT_EQ (tatest::readRawFile (preset ("Keys", "Pad 2.tvp")), "pad") << "Pad 1 is taken: the copy is Pad 2";

    // Pad, Pad 1 and Pad 2 are now taken, so Lead becomes Pad 3 and the existing Pad is left as it
    // was.
    ASSERT_TRUE (tree.renamePreset ("Keys", "Lead", "Pad"));
    EXPECT_EQ (tatest::readRawFile (preset ("Keys", "Pad 3.tvp")), "lead");
    EXPECT_EQ (tatest::readRawFile (preset ("Keys", "Pad.tvp")), "pad");

    // Other already holds a Pad, so the moved preset becomes Pad 1 and "other pad" keeps its file.
    ASSERT_TRUE (tree.movePreset ("Keys", "Pad", "Other"));
    EXPECT_EQ (tatest::readRawFile (preset ("Other", "Pad.tvp")), "other pad");
    EXPECT_EQ (tatest::readRawFile (preset ("Other", "Pad 1.tvp")), "pad");

    // Other exists, so Keys becomes Other 1 instead of being merged into it.
    ASSERT_TRUE (tree.renameCategory ("Keys", "Other"));
    EXPECT_TRUE (root.getChildFile ("Other 1").isDirectory()) << "a taken category name is numbered, never merged";

    // A category given its own name is copied beside itself, never into itself, and the
    // original goes only once the copy is whole.
    ASSERT_TRUE (tree.renameCategory ("Other 1", "Other 1"));
    EXPECT_FALSE (root.getChildFile ("Other 1").exists());
    // The renamed category is numbered like any taken name, and the preset Lead that became Pad 3
    // lives on in "Other 1 1".
    EXPECT_EQ (tatest::readRawFile (preset ("Other 1 1", "Pad 3.tvp")), "lead");
    EXPECT_FALSE (root.getChildFile ("Other 1 1/Other 1 1").exists());

    // Every numbered name taken: refused, nothing written or moved.
    for (int n = 1; n <= 99; ++n)
        makePreset ("Full", "Pad " + juce::String (n) + ".tvp", "taken");
    // With Pad 1 to Pad 99 all taken there is no free numbered name, so copying Pad or renaming
    // Solo to Pad must be refused.
    makePreset ("Full", "Pad.tvp", "original");
    makePreset ("Full", "Solo.tvp", "solo");
    // The snapshot taken before both refusals must match the one taken after them.
    const auto before = snapshot (root);
    EXPECT_FALSE (tree.copyPreset ("Full", "Pad"));
    EXPECT_FALSE (tree.renamePreset ("Full", "Solo", "Pad"));
    EXPECT_EQ (snapshot (root), before);
}

TEST_F (PresetTree, RefusedNamesChangeNothingInsideOrOutsideTheTree)
{
    TaJucePresetTree tree (processor.get());
    makePreset ("Keys", "Pad.tvp", "pad");
    // The snapshot of the scratch home folder covers the whole preset tree and whatever lies
    // beside it.
    const auto scratch = tatest::scratchRoot();

    // Each name is tried as a new category, as a new category name, as a new preset name and as a
    // move target.
    const juce::String refused[] =
    {
        "..", ".", "../../../outside", "a/b", "a\\b", "x:y", "tab\tname", "bell\x07", " space", "dot.",
        "CON", "aux.tvp", "lpt1", juce::String::repeatedString ("n", 65), "", "  ",
    };

    for (auto& name : refused)
    {
        // A new capture for each name, so the count below covers only this name's four calls.
        tatest::LogCapture log;
        const auto before = snapshot (scratch.getChildFile ("home"));
        const auto outsideBefore = snapshot (outside);

        EXPECT_FALSE (tree.createCategory (name)) << name.quoted();
        EXPECT_FALSE (tree.renameCategory ("Keys", name)) << name.quoted();
        EXPECT_FALSE (tree.renamePreset ("Keys", "Pad", name)) << name.quoted();
        EXPECT_FALSE (tree.movePreset ("Keys", "Pad", name)) << name.quoted();

        EXPECT_EQ (snapshot (scratch.getChildFile ("home")), before) << name.quoted();
        EXPECT_EQ (snapshot (outside), outsideBefore) << name.quoted();
        // Each of the four refused calls logs exactly one problem.
        EXPECT_EQ (log.problems().size(), 4) << name.quoted() << "\n" << log.all();
    }

    // Existing names that would leave their folder are refused as well.
    EXPECT_FALSE (tree.deleteCategory (".."));
    // An empty category name stands for the root, which is never deleted.
    EXPECT_FALSE (tree.deleteCategory ({})) << "never the root";
    EXPECT_FALSE (tree.deletePreset ("..", "Pad"));
    // After all these refusals the preset in Keys is still there.
    EXPECT_TRUE (root.getChildFile ("Keys/Pad.tvp").existsAsFile());
}

// A refused name is quoted in the process-wide log with its control characters escaped: each
// refusal stays one line of the file, and no terminal sequence reaches whoever reads it.
TEST_F (PresetTree, RefusedNamesWithControlCharactersStayOneLineOfTheProcessLog)
{
    TaJucePresetTree tree (processor.get());
    makePreset ("Keys", "Pad.tvp", "pad");

    struct Case { const char* what; juce::String name; const char* shown; };
    const Case cases[] =
    {
        { "a line feed",                "a\nb",                                     "a\\nb" },
        { "a forged second line",       "x\r\nWARNING: forged",                     "x\\r\\nWARNING: forged" },
        { "a carriage return",          "over\rwrite",                              "over\\rwrite" },
        { "a tab",                      "tab\tname",                                "tab\\tname" },
        { "a terminal escape sequence", "esc\x1b[2J",                               "esc\\x1b[2J" },
        { "a bell and a delete",        "bell\x07\x7f",                             "bell\\x07\\x7f" },
        { "a next-line character",      juce::String ("next") + juce::String::charToString (0x85) + "line",
                                        "next\\u0085line" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made anew for each case, so lines() holds only this case's log lines.
        const tatest::ProcessLogLines log;

        EXPECT_FALSE (tree.createCategory (c.name));
        EXPECT_FALSE (tree.renameCategory ("Keys", c.name));
        EXPECT_FALSE (tree.renamePreset ("Keys", "Pad", c.name));
        EXPECT_FALSE (tree.movePreset ("Keys", "Pad", c.name));
        // Here the name is the category, so the refusal comes from the category lookup.
        EXPECT_FALSE (tree.deletePreset (c.name, "Pad"));

        const auto lines = log.lines();
        // Five calls give five lines: one per refusal, so no line break inside a name split a
        // message.
        ASSERT_EQ (lines.size(), 5) << lines.joinIntoString ("|");

        for (auto& line : lines)
        {
            EXPECT_TRUE (line.startsWith ("WARNING: ")) << line;
            EXPECT_TRUE (line.contains ("\"" + juce::String (c.shown) + "\"")) << line;
            // -1 means no control character is left anywhere in the line.
            EXPECT_EQ (tatest::ProcessLogLines::firstControlCharacter (line), -1) << line;
        }
    }
}

TEST_F (PresetTree, LinksAreNeverFollowed)
{
    TaJucePresetTree tree (processor.get());
    makePreset ("Keys", "Pad.tvp", "pad");
    // Evil is a link to the outside folder where a category folder would be.
    link (root.getChildFile ("Evil"), outside);                                   // a category pointing outside
    link (root.getChildFile ("Keys/Secret.tvp"), outside.getChildFile ("secret.tvp"));   // a preset pointing outside
    makePreset ("Mixed", "Real.tvp", "real");
    link (root.getChildFile ("Mixed/Away"), outside.getChildFile ("sub"));         // a link inside a category
    const auto outsideBefore = snapshot (outside);

    // Lookups return an empty File for anything reached through a link, while the real preset Pad
    // is still found.
    EXPECT_EQ (tree.findCategoryFolder ("Evil"), juce::File());
    EXPECT_EQ (tree.findPresetFile ("Evil", "secret"), juce::File());
    EXPECT_EQ (tree.findPresetFile ("Keys", "Secret"), juce::File());
    EXPECT_NE (tree.findPresetFile ("Keys", "Pad"), juce::File());
    // isInside goes by the real location: a path through Evil is outside, while a file not yet
    // made under Keys is inside.
    EXPECT_FALSE (tree.isInside (root.getChildFile ("Evil/secret.tvp")));
    EXPECT_TRUE (tree.isInside (root.getChildFile ("Keys/New.tvp")));
    EXPECT_FALSE (tree.isInside (outside));

    // The capture spans every refusal below, and at least one message must mention the symbolic
    // link.
    tatest::LogCapture log;
    EXPECT_FALSE (tree.deleteCategory ("Evil"));
    EXPECT_FALSE (tree.renameCategory ("Evil", "Good"));
    EXPECT_FALSE (tree.deletePreset ("Evil", "secret"));
    EXPECT_FALSE (tree.copyPreset ("Evil", "secret"));
    EXPECT_FALSE (tree.movePreset ("Keys", "Pad", "Evil")) << "no move into a linked category";
    EXPECT_FALSE (tree.createCategory ("Evil"));
    EXPECT_FALSE (tree.deletePreset ("Keys", "Secret"));
    EXPECT_FALSE (tree.copyPreset ("Keys", "Secret"));
    EXPECT_FALSE (tree.renamePreset ("Keys", "Secret", "Mine"));
    EXPECT_TRUE (log.contains ("symbolic link")) << log.all();

    // A category with a link inside is not copied whole: its rename is refused and undone.
    EXPECT_FALSE (tree.renameCategory ("Mixed", "Renamed"));
    // No partial copy is left under the new name, and the original preset is untouched.
    EXPECT_FALSE (root.getChildFile ("Renamed").exists());
    EXPECT_EQ (tatest::readRawFile (preset ("Mixed", "Real.tvp")), "real");

    // Deleting it removes the link, never what it points to.
    EXPECT_TRUE (tree.deleteCategory ("Mixed"));
    // The category is gone, while the outside snapshot below proves the link's target stayed.
    EXPECT_FALSE (root.getChildFile ("Mixed").exists());

    // Nothing outside changed through any of the operations above.
    EXPECT_EQ (snapshot (outside), outsideBefore);
    EXPECT_EQ (tatest::readRawFile (root.getChildFile ("Keys/Pad.tvp")), "pad");
}

TEST_F (PresetTree, InstalledCategoriesAreNeitherChangedNorMovedInto)
{
    TaJucePresetTree tree (processor.get());
    makePreset ("Installed", "Factory.tvp", "factory");   // without an install folder, installed presets live here
    makePreset ("Keys", "Pad.tvp", "pad");
    // Every refusal below must leave this snapshot unchanged, so no partial change may remain.
    const auto before = snapshot (root);

    // Creating, deleting, renaming or moving into the Installed category is refused, as is
    // renaming another category to it.
    EXPECT_FALSE (tree.createCategory ("Installed"));
    EXPECT_FALSE (tree.deleteCategory ("Installed"));
    EXPECT_FALSE (tree.renameCategory ("Installed", "Mine"));
    EXPECT_FALSE (tree.renameCategory ("Keys", "Installed"));
    EXPECT_FALSE (tree.deletePreset ("Installed", "Factory"));
    EXPECT_FALSE (tree.movePreset ("Keys", "Pad", "Installed"));
    EXPECT_EQ (snapshot (root), before);
}
