// The preset browsers of the test product without a display: the programs browser (hover
// codes and pages as tables, listing, stepping and loading programs, what the host then sees),
// the browser of persistent value sets, and the preset file browser against the product's
// preset folder in the scratch home (categories and their pages, save, load, new folder,
// rename, move, copy, delete, "Browse", refused names and links, corrupt files).
#include "ControlsTestSupport.h"

#include "support/ScratchSettings.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserPersistentParams.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserTriggerButton.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetFileBrowser.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace ctltest;
using Browser = TaJucePresetBrowser;
using FileBrowser = TaJucePresetFileBrowser;

namespace
{
juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("TARVO Audio/Presets/TestProduct_1/Stereo");
}

/** Every entry below a folder, links not followed: path -> kind and bytes. */
std::map<juce::String, juce::String> snapshot (const juce::File& root)
{
    std::map<juce::String, juce::String> entries;
    for (auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        struct stat st {};
        ::lstat (f.getFullPathName().toRawUTF8(), &st);
        entries[f.getRelativePathFrom (root)] = S_ISLNK (st.st_mode) ? "link" : S_ISDIR (st.st_mode) ? "folder" : f.loadFileAsString();
    }
    return entries;
}

/** The test product (programs or preset files), an editor of 320 x 210 with a trigger button,
    and the browser the trigger made and showed. */
struct BrowserRig
{
    explicit BrowserRig (bool presetFiles, std::function<void (TestProcessor&)> prepare = {})
        : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false))
    {
        processor->usePresetFiles = presetFiles;
        if (prepare)
            prepare (*processor);
        editor = std::make_unique<TestEditor> (*processor, [this] (TestEditor& e)
        {
            trigger.setBounds (5, 5, 20, 20);
            e.addAndShowOglChild (&trigger);
        }, 320, 210);
    }

    ~BrowserRig()
    {
        editor->removeOglChild (&trigger);
        editor.reset();
    }

    Browser& open()
    {
        click (trigger);
        return *trigger.getBrowser();
    }

    FileBrowser& openFiles()   { return dynamic_cast<FileBrowser&> (open()); }

    /** A user's click in the browser at a point of its own. */
    static void clickAt (Browser& browser, juce::Point<int> p, int clicks = 1)
    {
        browser.mouseDown (mouseAt (browser, p.toFloat(), {}, p.toFloat(), clicks));
        browser.mouseUp (mouseAt (browser, p.toFloat(), {}, p.toFloat(), clicks));
    }

    float value (int index) const   { return processor->getParamRecord (index).value; }
    /** What the host reads through the parameter object JUCE's wrappers use. */
    float hostValue (int index) const { return processor->getParameters()[index]->getValue(); }

    tatest::TestProcessorPtr processor;
    TaJucePresetBrowserTriggerButton trigger;
    std::unique_ptr<TestEditor> editor;
};

/** A browser whose text buttons are recorded as they are drawn. */
struct RecordingBrowser : public Browser
{
    RecordingBrowser (TaJuceEditorBase& editor) : juce::Component ("Recording"), Browser (nullptr, &editor, "Recording") {}
    void renderTextButton (const juce::String& text, const juce::Rectangle<int>& box, int code, int j, const juce::Colour* c, bool fill) override
    {
        drawn.add (text);
        Browser::renderTextButton (text, box, code, j, c, fill);
    }
    juce::StringArray drawn;
};

void nameProgramsAndMarkThem (TestProcessor& p, int factory, int user)
{
    p.numFactoryPrograms = factory;
    p.numUserPrograms = user;
    for (int i = 0; i < factory; ++i)
    {
        p.nameSecondBankProgram (i, "Factory " + juce::String (i));
        p.secondBank (i).flags = -1;
        p.secondBank (i).records[TestParam::LevelA].value = 0.1f * (float) (i + 1);
    }
    for (int i = 0; i < user; ++i)
    {
        p.changeProgramName (i, "User " + juce::String (i));
        p.program (i).flags = -1;
        p.program (i).records[TestParam::LevelB].value = 0.05f * (float) (i + 1);
    }
}

/** Persistent value sets are stored in the settings store: it starts and ends empty. */
class PresetBrowser : public tatest::ScratchSettingsTest {};

class FileBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presetFolder().getParentDirectory().deleteRecursively();
        ta::setPresetCategories ({ TaJucePresetCategory { "Installed", true } });
        outside = tatest::makeScratchFolder ("outside");
        ASSERT_TRUE (tatest::writeRawFile (outside.getChildFile ("secret.tvp"), "secret"));
    }

    void TearDown() override
    {
        ta::setProgramStarterForTesting ({});
        ta::setPresetCategories ({ TaJucePresetCategory { "Installed", true } });
        presetFolder().getParentDirectory().deleteRecursively();
        outside.deleteRecursively();
    }

    static void savePreset (TestProcessor& p, const juce::String& category, const juce::String& name, float levelA)
    {
        p.setParameterValue (TestParam::LevelA, levelA, false);
        TaJucePreset preset (&p, category, name);
        preset.getFolder().createDirectory();
        preset.captureFromProcessor();
        ASSERT_TRUE (preset.write());
    }

    static int indexOf (const juce::StringArray& list, const juce::String& name)
    {
        const int i = list.indexOf (name);
        EXPECT_GE (i, 0) << name << " not in " << list.joinIntoString (", ");
        return i;
    }

    static void selectCategory (FileBrowser& b, const juce::String& name)
    {
        const int i = indexOf (b.getCategories(), name);
        BrowserRig::clickAt (b, b.getCategoryRowBox (i).getCentre());
        ASSERT_EQ (b.getSelectedCategoryName(), name);
    }

    /** "..." of a preset (or, with a category name, of a category), then a dialog button. */
    static void more (FileBrowser& b, const juce::String& preset, const juce::String& category = {})
    {
        const auto box = category.isEmpty() ? b.getItemBox (indexOf (b.getPresets(), preset))
                                            : b.getCategoryRowBox (indexOf (b.getCategories(), category));
        BrowserRig::clickAt (b, { box.getRight() - 4, box.getCentreY() });
        ASSERT_EQ (b.getDialogMode(), FileBrowser::dialogChoose) << (category.isEmpty() ? preset : category);
    }

    static void answer (FileBrowser& b, const juce::String& button, const juce::String& typed = {})
    {
        if (typed.isNotEmpty())
            b.m_entryField.setText (typed);
        const int k = b.getDialogButtons().indexOf (button);
        ASSERT_GE (k, 0) << button << " not among " << b.getDialogButtons().joinIntoString (", ");
        BrowserRig::clickAt (b, b.getDialogButtonBox (k).getCentre());
    }

    juce::File outside;
};
} // namespace

//==============================================================================
TEST_F (PresetBrowser, HoverCodesOfTheGridAndTheTextButtons)
{
    BrowserRig rig (false, [] (TestProcessor& p) { nameProgramsAndMarkThem (p, 4, 6); });
    auto& b = rig.open();
    ASSERT_EQ (b.getNumVisibleItems(), 10);

    // A grid of 2 columns of 3 rows at (20, 25), columns 100 wide, rows 17 apart.
    b.m_gridX = 20; b.m_gridY = 25; b.m_columnWidth = 100; b.m_rowHeight = 17;
    b.m_columns = 2; b.m_rowsPerColumn = 3;
    b.m_closeRect = { 200, 150, 40, 14 };
    b.m_nextRect = { 200, 8, 30, 14 };
    b.m_previousRect = { 20, 8, 50, 14 };
    b.m_setDefaultRect = { 20, 150, 120, 14 };

    struct Case { int page; juce::Point<int> p; int code; };
    const Case cases[] =
    {
        { 0, { 21, 26 }, 0 },
        { 0, { 21, 25 + 2 * 17 + 16 }, 2 },
        { 0, { 20 + 100 + 1, 26 }, 3 },          // second column
        { 0, { 20 + 199, 25 + 50 }, 5 },
        { 0, { 20, 26 }, -1 },                   // on the grid's left edge: no item
        { 0, { 21, 25 }, -1 },                   // on its top edge
        { 0, { 21, 25 + 3 * 17 }, -1 },          // below the last row
        { 0, { 20 + 2 * 100 + 1, 26 }, -1 },     // right of the last column
        { 1, { 21, 26 }, 6 },
        { 1, { 20 + 101, 26 }, 9 },
        { 1, { 20 + 101, 25 + 18 }, -1 },        // item 10 would be past the ten
        { 0, { 200, 150 }, Browser::codeClose },
        { 0, { 239, 163 }, Browser::codeClose },
        { 0, { 240, 150 }, -1 },                 // right edge excluded
        { 0, { 220, 10 }, Browser::codeNextPage },
        { 0, { 25, 10 }, Browser::codePreviousPage },
        { 0, { 30, 155 }, -1 },                  // "Set current as default" is not shown
    };
    for (const auto& c : cases)
    {
        b.m_currentPage = c.page;
        b.updateHover (c.p);
        EXPECT_EQ (b.getHoverCode(), c.code) << "page " << c.page << " at " << c.p.x << "," << c.p.y;
    }

    b.m_showSetDefault = true;
    b.m_currentPage = 0;
    b.updateHover ({ 30, 155 });
    EXPECT_EQ (b.getHoverCode(), Browser::codeSetDefault);

    EXPECT_EQ (b.getItemBox (4), juce::Rectangle<int> (120, 25 + 17, 100, b.m_textHeight)) << "items sit where the hover test finds them";
    EXPECT_TRUE (b.getItemBox (6).isEmpty()) << "not on page 0";
}

TEST_F (PresetBrowser, TenItemsInTwoColumnsOfThreeMakeTwoPages)
{
    BrowserRig rig (false, [] (TestProcessor& p) { nameProgramsAndMarkThem (p, 4, 6); });
    RecordingBrowser b (*rig.editor);
    b.setFont (rig.editor->m_oglComponent.getFont (1));
    b.setSize (400, 200);
    b.show();

    b.m_columns = 2; b.m_rowsPerColumn = 3;
    b.layoutButtons();
    EXPECT_EQ (b.m_numPages, 2);

    TaOglGLRecorder recorder;   // frames drawn without a context
    TaOglGL::ScopedDispatch dispatch (recorder);

    const auto drawnOnPage = [&] (int page)
    {
        b.m_currentPage = page;
        b.drawn.clear();
        b.paintOgl (0);
        return b.drawn;
    };
    EXPECT_EQ (drawnOnPage (0), (juce::StringArray { "Next", "Close" }));
    EXPECT_EQ (drawnOnPage (1), (juce::StringArray { "Previous", "Close" }));

    b.m_hoverCode = Browser::codeNextPage;
    b.m_currentPage = 0;
    EXPECT_FALSE (b.performHoveredCommand());
    EXPECT_EQ (b.m_currentPage, 1);
    EXPECT_FALSE (b.performHoveredCommand());
    EXPECT_EQ (b.m_currentPage, 1) << "clamped to the last page";

    b.m_rowsPerColumn = 0;
    b.layoutButtons();
    EXPECT_EQ (b.m_numPages, 10) << "a grid without rows still pages one item at a time";
}

TEST_F (PresetBrowser, ListsAndLoadsProgramsAndTheHostSeesThem)
{
    BrowserRig rig (false, [] (TestProcessor& p) { nameProgramsAndMarkThem (p, 2, 3); });
    rig.processor->program (1).flags = 0;   // unmarked: not listed
    auto& b = rig.open();

    EXPECT_EQ (b.getName(), "TaJucePresetBrowsers");
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (30, 30, 260, 150)) << "the panel: the editor less 30 on every side";
    EXPECT_EQ (b.getNumVisibleItems(), 4);
    EXPECT_EQ (b.getItemText (0), "Factory 0");
    EXPECT_EQ (b.getItemText (2), "User 0");
    EXPECT_EQ (b.getItemText (3), "User 2") << "User 1 is not marked";
    EXPECT_EQ (b.getItemText (4), "ERROR");
    EXPECT_TRUE (b.isFactoryItem (1));
    EXPECT_FALSE (b.isFactoryItem (2));
    EXPECT_EQ (b.m_textHeight, rig.editor->m_oglComponent.getFont (1)->getHeight() + 2);

    // A user program: an undoable step to it, and the host sees its values and name.
    b.m_hoverCode = 3;
    EXPECT_FALSE (b.performHoveredCommand());
    EXPECT_EQ (rig.processor->getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelB), 0.15f);
    EXPECT_EQ (rig.processor->getProgramName (rig.processor->getCurrentProgram()), "User 2");
    EXPECT_FLOAT_EQ (b.getValue(), 0.004f) << "the browser's value is the item index / 1000";
    ASSERT_TRUE (rig.processor->getUndoManager().undo());
    EXPECT_EQ (rig.processor->getCurrentProgram(), 0);

    // A factory program: its values restored into the current program.
    b.m_hoverCode = 1;
    b.performHoveredCommand();
    EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelA), 0.2f);
    EXPECT_EQ (rig.processor->getProgramName (rig.processor->getCurrentProgram()), "Factory 1");

    // Masks: 0 lists nothing.
    b.m_flagsMask = 0;
    EXPECT_EQ (b.countVisibleItems(), 0);
    b.m_flagsMask = -1;
    b.countVisibleItems();

    // A double click on an item closes the panel even without close-on-select; "Close" does.
    const auto item = b.getItemBox (2).getCentre();
    BrowserRig::clickAt (b, item, 2);
    EXPECT_FALSE (b.isVisible());
    EXPECT_FALSE (rig.trigger.m_background.isVisible());

    rig.open();
    BrowserRig::clickAt (b, b.m_closeRect.getCentre());
    EXPECT_FALSE (b.isVisible());
}

TEST_F (PresetBrowser, ItemIsCurrentComparesItsValueListAndTheDefaults)
{
    BrowserRig rig (false, [] (TestProcessor& p)
    {
        nameProgramsAndMarkThem (p, 2, 0);
        p.programValueLists.add ({ "Factory 0", { { TestParam::LevelA, 0.25f } }, true });
        p.programValueLists.add ({ "Factory 1", {}, false });
    });
    auto& b = rig.open();

    rig.processor->setParameterValue (TestParam::LevelA, 0.25f, false);
    EXPECT_TRUE (b.isItemCurrent (0));
    rig.processor->setParameterValue (TestParam::LevelA, 0.2501f, false);
    EXPECT_FALSE (b.isItemCurrent (0));
    rig.processor->setParameterValue (TestParam::LevelA, 0.25f, false);
    rig.processor->setParameterValue (TestParam::LevelB, 0.5f, false);
    EXPECT_FALSE (b.isItemCurrent (0)) << "a parameter not in the list is compared with its default";
    EXPECT_FALSE (b.isItemCurrent (1)) << "an item without a value list";
    EXPECT_FALSE (b.isItemCurrent (7));
}

TEST_F (PresetBrowser, PersistentValueSetsAreListedUpToTheFirstWithoutValuesAndApplied)
{
    BrowserRig rig (false, [] (TestProcessor& p)
    {
        p.persistentValueSets.add ({ "Loud", { { TestParam::Threshold, 0.9f }, { TestParam::ExportSupport, 1.0f } }, true });
        p.persistentValueSets.add ({ "Quiet", { { TestParam::Threshold, 0.1f } }, true });
        p.persistentValueSets.add ({ "end", {}, false });
        p.persistentValueSets.add ({ "Hidden", { { TestParam::Threshold, 0.5f } }, true });
    });
    rig.trigger.createPersistentParamsBrowser();
    auto& b = rig.open();
    ASSERT_EQ (b.getTypeName(), "TaJucePresetBrowserPersistentParams");
    EXPECT_EQ (b.getNumVisibleItems(), 2);
    EXPECT_EQ (b.getItemText (1), "Quiet");

    b.m_hoverCode = 0;
    b.performHoveredCommand();
    EXPECT_FLOAT_EQ (rig.value (TestParam::Threshold), 0.9f);
    EXPECT_FLOAT_EQ (rig.value (TestParam::ExportSupport), 1.0f);
    EXPECT_TRUE (b.isItemCurrent (0));
    EXPECT_FALSE (b.isItemCurrent (1));
    rig.processor->setParameterValue (TestParam::Threshold, 0.6f, false);
}

//==============================================================================
TEST_F (FileBrowserTest, CategoryRowsPagesAndHoverCodes)
{
    BrowserRig rig (true);
    for (auto* name : { "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "User" })
        presetFolder().getChildFile (name).createDirectory();
    auto& b = rig.openFiles();
    EXPECT_EQ (b.getName(), "TaJucePresetFileBrowser");
    ASSERT_EQ (b.getCategories().size(), 10) << b.getCategories().joinIntoString (", ");   // Installed, A1..A8, User
    EXPECT_EQ (b.getCategories()[0], "Installed");
    ASSERT_EQ (b.getCategoryRows(), 5);
    selectCategory (b, "A1");
    EXPECT_EQ (b.getCategoryPages(), 2) << "10 categories in rows of 5";

    const auto column = b.getCategoryColumn();
    struct Case { juce::Point<int> p; int code; };
    const Case onFirstPage[] =
    {
        { b.getCategoryRowBox (0).getCentre(), FileBrowser::codeCategoryBase + 0 },
        { b.getCategoryRowBox (4).getCentre(), FileBrowser::codeCategoryBase + 4 },
        { { column.getX(), b.getCategoryRowBox (1).getCentreY() }, -1 },     // on the column's edge: outside
        { b.getAddCategoryBox().getCentre(), FileBrowser::codeAddCategory },
        { b.getCategoryNextBox().getCentre(), FileBrowser::codeCategoryNext },
        { b.getSaveBox().getCentre(), FileBrowser::codeSave },
        { b.m_closeRect.getCentre(), FileBrowser::codeFileClose },
    };
    for (const auto& c : onFirstPage)
    {
        b.updateHover (c.p);
        EXPECT_EQ (b.getHoverCode(), c.code) << c.p.x << "," << c.p.y;
    }

    BrowserRig::clickAt (b, b.getCategoryNextBox().getCentre());
    EXPECT_EQ (b.getCategoryPage(), 1);
    b.updateHover (b.getCategoryRowBox (0).getCentre());
    EXPECT_EQ (b.getHoverCode(), FileBrowser::codeCategoryBase + 5);
    b.updateHover (b.getCategoryRowBox (4).getCentre());
    EXPECT_EQ (b.getHoverCode(), FileBrowser::codeCategoryBase + 9);

    // The "..." box: on the right end of a user category of the first page, not of "Installed".
    BrowserRig::clickAt (b, b.getCategoryPreviousBox().getCentre());
    const auto installed = b.getCategoryRowBox (0), user = b.getCategoryRowBox (1);   // "Installed", "A1"
    b.updateHover ({ installed.getRight() - 4, installed.getCentreY() });
    EXPECT_TRUE (b.getMoreBox().isEmpty());
    b.updateHover ({ user.getRight() - 4, user.getCentreY() });
    EXPECT_EQ (b.getMoreBox(), juce::Rectangle<int> (user.getRight() - 15, user.getY(), 15, user.getHeight()));
    EXPECT_TRUE (b.isMoreButtonPressed());
}

TEST_F (FileBrowserTest, SavesLoadsAndAsksBeforeOverwriting)
{
    BrowserRig rig (true);
    presetFolder().getChildFile ("User").createDirectory();
    auto& b = rig.openFiles();
    selectCategory (b, "User");
    rig.processor->changeProgramName (rig.processor->getCurrentProgram(), "Pad");
    rig.processor->setParameterValue (TestParam::LevelA, 0.3f, false);

    BrowserRig::clickAt (b, b.getSaveBox().getCentre());
    const auto file = presetFolder().getChildFile ("User/Pad.tvp");
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_EQ (b.getPresets(), juce::StringArray { "Pad" });
    const auto saved = file.loadFileAsString();

    rig.processor->setParameterValue (TestParam::LevelA, 0.7f, false);
    BrowserRig::clickAt (b, b.getSaveBox().getCentre());
    ASSERT_EQ (b.getDialogMode(), FileBrowser::dialogConfirmOverwrite);
    EXPECT_EQ (b.getDialogMessage(), "Overwrite existing preset?");
    answer (b, "No - cancel");
    EXPECT_EQ (file.loadFileAsString(), saved);
    EXPECT_EQ (b.getDialogMode(), FileBrowser::dialogNone);

    // Loading: the values come back, the host sees them, and the step can be undone.
    BrowserRig::clickAt (b, b.getItemBox (0).getCentre());
    EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelA), 0.3f);
    EXPECT_EQ (rig.processor->getCurrentPreset().getDisplayName(), "Pad");

    rig.processor->setParameterValue (TestParam::LevelA, 0.7f, false);
    BrowserRig::clickAt (b, b.getSaveBox().getCentre());
    answer (b, "Yes");
    EXPECT_NE (file.loadFileAsString(), saved);
    EXPECT_TRUE (file.loadFileAsString().contains ("0.69999998807907104492"));

    // An empty program name is not saved.
    rig.processor->changeProgramName (rig.processor->getCurrentProgram(), "");
    BrowserRig::clickAt (b, b.getSaveBox().getCentre());
    EXPECT_EQ (b.getFeedbackState(), FileBrowser::feedbackEmptyName);
    EXPECT_EQ (b.m_btnFeedback.getText(), "Error: empty preset name");
}

TEST_F (FileBrowserTest, NewFolderRenameMoveCopyDeleteAndBrowse)
{
    BrowserRig rig (true);
    savePreset (*rig.processor, "User", "Pad", 0.3f);
    auto& b = rig.openFiles();
    juce::Array<juce::StringArray> started;
    ta::setProgramStarterForTesting ([&] (const juce::StringArray& argv) { started.add (argv); return true; });

    BrowserRig::clickAt (b, b.getAddCategoryBox().getCentre());
    ASSERT_EQ (b.getDialogMode(), FileBrowser::dialogNewCategory);
    EXPECT_TRUE (b.m_entryField.isVisible());
    answer (b, "Ok", "Strings & Pads (old)");
    const auto strings = presetFolder().getChildFile ("Strings & Pads &28old&29");
    EXPECT_TRUE (strings.isDirectory());
    EXPECT_TRUE (b.getCategories().contains ("Strings & Pads (old)"));
    EXPECT_FALSE (b.m_entryField.isVisible());

    selectCategory (b, "User");
    more (b, "Pad");
    EXPECT_EQ (b.getDialogButtons(), (juce::StringArray { "Delete", "Rename", "Move", "Copy", "Browse", "Cancel" }));
    answer (b, "Copy");
    EXPECT_EQ (b.getPresets(), (juce::StringArray { "Pad 1", "Pad" })) << "sorted by path: ' ' before '.'";

    more (b, "Pad 1");
    answer (b, "Rename");
    ASSERT_EQ (b.getDialogMode(), FileBrowser::dialogRename);
    EXPECT_EQ (b.m_entryField.getText(), "Pad 1") << "the entry holds the item's name";
    answer (b, "Ok", "Lead");
    EXPECT_EQ (b.getPresets(), (juce::StringArray { "Lead", "Pad" }));

    more (b, "Lead");
    answer (b, "Move");
    answer (b, "Ok", "Strings & Pads (old)");
    EXPECT_TRUE (strings.getChildFile ("Lead.tvp").existsAsFile());
    EXPECT_EQ (b.getPresets(), juce::StringArray { "Pad" });

    more (b, "Pad");
    answer (b, "Browse");
    ASSERT_EQ (started.size(), 1);
    EXPECT_EQ (started[0], (juce::StringArray { "xdg-open", presetFolder().getChildFile ("User").getFullPathName() }));

    more (b, {}, "Strings & Pads (old)");
    EXPECT_EQ (b.getDialogButtons(), (juce::StringArray { "Delete", "Rename", "Browse", "Cancel" }));
    answer (b, "Browse");
    ASSERT_EQ (started.size(), 2);
    EXPECT_EQ (started[1].size(), 2) << "the folder is one argument, spaces, '&' and all";
    EXPECT_EQ (started[1][1], strings.getFullPathName());

    more (b, {}, "Strings & Pads (old)");
    answer (b, "Rename");
    answer (b, "Ok", "Strings");
    EXPECT_FALSE (strings.exists());
    EXPECT_TRUE (presetFolder().getChildFile ("Strings/Lead.tvp").existsAsFile());

    more (b, {}, "Strings");
    answer (b, "Delete");
    EXPECT_EQ (b.getDialogMessage(), "Are you sure you want to delete this?");
    answer (b, "No - cancel");
    EXPECT_TRUE (presetFolder().getChildFile ("Strings").isDirectory());
    more (b, {}, "Strings");
    answer (b, "Delete");
    answer (b, "Yes");
    EXPECT_FALSE (presetFolder().getChildFile ("Strings").exists());

    selectCategory (b, "User");
    more (b, "Pad");
    answer (b, "Delete");
    answer (b, "Yes");
    EXPECT_TRUE (b.getPresets().isEmpty());
    EXPECT_EQ (b.getDialogMode(), FileBrowser::dialogNone);
}

TEST_F (FileBrowserTest, RefusedNamesAndLinksTouchNothing)
{
    BrowserRig rig (true);
    savePreset (*rig.processor, "User", "Pad", 0.3f);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), presetFolder().getChildFile ("Evil").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (outside.getChildFile ("secret.tvp").getFullPathName().toRawUTF8(),
                          presetFolder().getChildFile ("User/Secret.tvp").getFullPathName().toRawUTF8()), 0);
    auto& b = rig.openFiles();

    EXPECT_FALSE (b.getCategories().contains ("Evil")) << "a linked category is not listed";
    selectCategory (b, "User");
    EXPECT_EQ (b.getPresets(), juce::StringArray { "Pad" }) << "nor a linked preset";

    const auto home = tatest::scratchRoot().getChildFile ("home");
    const juce::String refused[] = { "..", "../../outside", "a/b", "a\\b", "c:d", "bell\x07", " lead", "dot.", "CON", "com3.tvp",
                                     juce::String::repeatedString ("n", 65) };
    for (auto& name : refused)
    {
        tatest::LogCapture log;
        const auto before = snapshot (home);
        const auto outsideBefore = snapshot (outside);

        BrowserRig::clickAt (b, b.getAddCategoryBox().getCentre());
        answer (b, "Ok", name);
        more (b, "Pad");
        answer (b, "Rename");
        answer (b, "Ok", name);
        more (b, "Pad");
        answer (b, "Move");
        answer (b, "Ok", name);
        more (b, {}, "User");
        answer (b, "Rename");
        answer (b, "Ok", name);

        EXPECT_EQ (snapshot (home), before) << name.quoted();
        EXPECT_EQ (snapshot (outside), outsideBefore) << name.quoted();
        EXPECT_EQ (log.problems().size(), 4) << name.quoted() << "\n" << log.all();
        selectCategory (b, "User");
    }

    // A program name that is not one plain name is not saved either.
    tatest::LogCapture log;
    const auto before = snapshot (home);
    rig.processor->changeProgramName (rig.processor->getCurrentProgram(), "../../escape");
    BrowserRig::clickAt (b, b.getSaveBox().getCentre());
    EXPECT_EQ (b.getFeedbackState(), FileBrowser::feedbackNameRefused);
    EXPECT_EQ (snapshot (home), before);
    EXPECT_EQ (log.problems().size(), 1) << log.all();
}

TEST_F (FileBrowserTest, ACorruptOrUnreadablePresetGetsAMessageAndChangesNothing)
{
    BrowserRig rig (true);
    savePreset (*rig.processor, "User", "Good", 0.3f);
    const auto user = presetFolder().getChildFile ("User");
    ASSERT_TRUE (tatest::writeRawFile (user.getChildFile ("Broken.tvp"), "<TARVOAudioPreset><Parameters LevelA=\"0.9\""));
    ASSERT_TRUE (tatest::writeRawFile (user.getChildFile ("Other.tvp"), "<?xml version=\"1.0\"?><Something/>"));
    ASSERT_TRUE (tatest::writeRawFile (user.getChildFile ("Huge.tvp"), std::string (TaJucePreset::maxFileBytes + 1, ' ')));
    juce::StringArray bad { "Broken", "Other", "Huge" };
    if (::geteuid() != 0)   // rights mean nothing to root
    {
        ASSERT_TRUE (tatest::writeRawFile (user.getChildFile ("Locked.tvp"), tatest::readRawFile (user.getChildFile ("Good.tvp"))));
        ::chmod (user.getChildFile ("Locked.tvp").getFullPathName().toRawUTF8(), 0);
        bad.add ("Locked");
    }
    rig.processor->setParameterValue (TestParam::LevelA, 0.55f, false);
    rig.processor->loadPreset ("User", "Good");
    rig.processor->setParameterValue (TestParam::LevelA, 0.55f, false);
    auto& b = rig.openFiles();
    selectCategory (b, "User");
    ASSERT_EQ (b.getPresets().size(), bad.size() + 1);

    const int undoSteps = rig.processor->getUndoManager().getNumActionsInCurrentTransaction();
    for (auto& name : bad)
    {
        tatest::LogCapture log;
        BrowserRig::clickAt (b, b.getItemBox (b.getPresets().indexOf (name)).getCentre());
        EXPECT_EQ (b.getFeedbackState(), FileBrowser::feedbackNotLoaded) << name;
        EXPECT_EQ (b.m_btnFeedback.getText(), "Error: the preset could not be read");
        EXPECT_TRUE (log.contains ("WARNING: preset \"" + name + "\"")) << log.all();
        EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelA), 0.55f) << name;
        EXPECT_EQ (rig.processor->getCurrentPreset().getDisplayName(), "Good") << name;
        EXPECT_EQ (rig.processor->getUndoManager().getNumActionsInCurrentTransaction(), undoSteps) << name;
    }

    // A good preset still loads, and the message goes.
    BrowserRig::clickAt (b, b.getItemBox (b.getPresets().indexOf ("Good")).getCentre());
    EXPECT_EQ (b.getFeedbackState(), FileBrowser::feedbackNone);
    EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelA), 0.3f);
}

TEST_F (FileBrowserTest, DefaultPresetAndDisabledInstalledCategories)
{
    BrowserRig rig (true);
    presetFolder().getChildFile ("User").createDirectory();
    ta::setPresetCategories ({ TaJucePresetCategory { "Installed", false } });
    rig.trigger.m_showSetDefault = true;
    auto& b = rig.openFiles();
    selectCategory (b, "User");

    rig.processor->setParameterValue (TestParam::LevelA, 0.4f, false);
    BrowserRig::clickAt (b, b.getCategoryRowBox (indexOf (b.getCategories(), "User") + 2).getCentre());   // the box below "+"
    EXPECT_EQ (b.getFeedbackState(), FileBrowser::feedbackDefaultChanged);
    const auto defaultFile = presetFolder().getChildFile ("Default.tvp");
    ASSERT_TRUE (defaultFile.existsAsFile());
    EXPECT_TRUE (defaultFile.loadFileAsString().contains ("0.4000000059604644775"));

    BrowserRig::clickAt (b, b.getCategoryRowBox (indexOf (b.getCategories(), "Installed")).getCentre());
    EXPECT_EQ (b.getSelectedCategoryName(), "User") << "a disabled installed category keeps the previous selection";
}

TEST_F (FileBrowserTest, ThePresetItLoadedIsWhereStepsGoOnFromAndUndoReturns)
{
    BrowserRig rig (true);
    for (auto [name, level] : { std::pair<const char*, float> { "A", 0.1f }, { "B", 0.2f }, { "C", 0.3f } })
        savePreset (*rig.processor, "User", name, level);
    rig.processor->loadPreset ("User", "A");
    auto& b = rig.openFiles();
    selectCategory (b, "User");

    rig.processor->beginNewTransaction();
    BrowserRig::clickAt (b, b.getItemBox (1).getCentre());
    EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelA), 0.2f);
    EXPECT_EQ (rig.processor->getProgramName (rig.processor->getCurrentProgram()), "B") << "the host's program name";

    rig.processor->beginNewTransaction();
    rig.processor->setParameterValue (TestParam::PresetNext, 1.0f, false);
    EXPECT_EQ (rig.processor->getCurrentPreset().getName(), "C");
    EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelA), 0.3f);

    ASSERT_TRUE (rig.processor->getUndoManager().undo());
    ASSERT_TRUE (rig.processor->getUndoManager().undo());
    EXPECT_EQ (rig.processor->getCurrentPreset().getName(), "A") << "the browser's load is one undo step";
    EXPECT_FLOAT_EQ (rig.hostValue (TestParam::LevelA), 0.1f);
}
