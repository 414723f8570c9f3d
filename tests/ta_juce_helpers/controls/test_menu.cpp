// The in-plug-in menu without a display: page contents and their places as tables, chains of
// pages built in one call, wrapped and markup lines, options bound to parameters, the pages
// that open the manual and web links, and the menu's life with the editor's refresh.
#include "MenuTestSupport.h"

#include "support/ScratchSettings.h"
#include "support/FrameProbe.h"
#include "support/FrameRequests.h"
#include "ta_juce_helpers/controls/TaJuceMenuColours.h"
#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <algorithm>

using namespace menutest;

namespace
{
struct Expected
{
    const char* text;   // nullptr: any text (credits come in a random order)
    int y, h;
    bool link;
    bool centred = true;   // the heading sits 2.5 pixels right of the centre, options beside it
};

void expectPage (TaJuceMenu& menu, const std::vector<Expected>& expected, int centre)
{
    const auto lines = pageLines (menu);
    ASSERT_EQ (lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE ("line " + std::to_string (i) + " \"" + lines[i].text + "\"");
        if (expected[i].text != nullptr)
        {
            EXPECT_EQ (lines[i].text, expected[i].text);
        }
        EXPECT_EQ (lines[i].y, expected[i].y);
        EXPECT_EQ (lines[i].h, expected[i].h);
        EXPECT_EQ (lines[i].link, expected[i].link);
        if (expected[i].centred)
        {
            EXPECT_NEAR (lines[i].centreX(), centre, 1);
        }
    }
}

/** Settings tests start and end with empty hives. */
class MenuSettingsTest : public tatest::ScratchSettingsTest {};

/** The options are persistent parameters, stored in the settings store. */
class MenuOptions : public tatest::ScratchSettingsTest {};

/** A page that names the next page in a chain of 'remaining' pages. */
struct ChainPage : public TaJuceMenuScreen
{
    ChainPage (TaJuceMenu* m, int remaining, std::vector<int>& built) : TaJuceMenuScreen (m), m_remaining (remaining), m_built (built) {}
    void addItems (TaJuceMenu* menu) override
    {
        m_built.push_back (m_remaining);
        if (m_remaining > 0)
            menu->setNextScreen (new ChainPage (menu, m_remaining - 1, m_built));
        else
            menu->addItem ("end of chain", 13);
    }
    int m_remaining;
    std::vector<int>& m_built;
};

/** A page of lines given as one function. */
struct LambdaPage : public TaJuceMenuScreen
{
    LambdaPage (TaJuceMenu* m, std::function<void (TaJuceMenu*)> f) : TaJuceMenuScreen (m), m_f (std::move (f)) {}
    void addItems (TaJuceMenu* menu) override   { m_f (menu); }
    std::function<void (TaJuceMenu*)> m_f;
};
} // namespace

TEST (MenuPages, MainPageLinesAndPlacesInAnEditorOf430By350)
{
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.menu().isMenuVisible());

    expectPage (rig.menu(), {
        { "TARVO Audio Test Product",                       29, 19, false, false },   // centred in a 48-pixel band from 15
        { "Version 0.1.0.0 64bit",                          76, 13, false },
        { TaJuceMenuScreenMainMenu::secondLine,             92, 13, false },
        { "Credits and Options",                           127, 17, true },   // after a group space of 19
        { "Open manual",                                   147, 17, true },
        { "Check for updates",                             167, 17, true },
        { " Close ",                                       206, 17, true },
    }, 215);

    // Text lines span the 300-pixel column; links are narrowed to their text + 10.
    const auto lines = pageLines (rig.menu());
    EXPECT_EQ (lines[1].x, 65);
    EXPECT_EQ (lines[1].w, 300);
    auto* font = rig.menu().getFont11();
    ASSERT_NE (font, nullptr);
    EXPECT_EQ (lines[3].w, font->getStringWidth ("Credits and Options") + 10);

    // The panel is 420 wide in the middle, as high as the editor up to 550.
    EXPECT_EQ (rig.menu().getPanelBounds(), juce::Rectangle<int> (5, 0, 420, 350));
    EXPECT_EQ (rig.menu().m_modalBackground.m_shade.getBounds(), juce::Rectangle<int> (0, 0, 430, 350));
}

TEST (MenuPages, CreditsAndOptionsTallerThanTheEditorIsSqueezedToItsHeight)
{
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Credits and Options"));

    // Unsqueezed the page would end at y = 387; every y is multiplied by 345 / 387.
    expectPage (rig.menu(), {
        { "TARVO Audio Test Product",                  25, 19, false, false },
        { "Options",                                   67, 13, false },
        { "Show profiling",                            82, 13, false, false },
        { "Off",                                       82, 13, false, false },
        { "Export Support",                            96, 13, false, false },
        { "Off",                                       96, 13, false, false },
        { "Credits",                                  127, 13, false },
        { nullptr,                                    141, 13, false },
        { nullptr,                                    156, 13, false },
        { nullptr,                                    170, 13, false },
        { nullptr,                                    184, 13, false },
        { nullptr,                                    198, 13, false },
        { nullptr,                                    213, 13, false },
        { "VST3 by Steinberg Media Technologies GmbH", 244, 13, false },
        { TaJuceMenuScreenCreditsAndOptions::webSiteLinkText, 292, 17, true },
        { "Back",                                     327, 17, true },
    }, 215);

    // Still legible: no two lines overlap, and the last ends inside the editor.
    const auto lines = pageLines (rig.menu());
    for (size_t i = 7; i < lines.size(); ++i)
        EXPECT_GE (lines[i].y, lines[i - 1].y + lines[i - 1].h) << lines[i].text;
    EXPECT_LE (lines.back().y + lines.back().h, 350);

    // Options: label right-aligned in the left half (column 350), button from the centre.
    EXPECT_EQ (lines[2].x, 215 - 175);
    EXPECT_EQ (lines[2].w, 170);
    EXPECT_EQ (lines[3].x, 215);
    EXPECT_EQ (lines[3].w, 30);

    // Every credited label once, three to a line.
    juce::StringArray shown;
    for (size_t i = 7; i <= 12; ++i)
    {
        juce::StringArray names;
        names.addTokens (juce::String (lines[i].text), ",", "");
        names.trim();
        EXPECT_EQ (names.size(), 3);
        shown.addArray (names);
    }
    auto credits = TaJuceMenuScreenCreditsAndOptions::frameworkCredits();
    shown.sort (false);
    credits.sort (false);
    EXPECT_EQ (shown, credits);
}

TEST (MenuPages, NarrowEditorsShowTwoCreditsPerLineAndVenueEditionsNoWebLinks)
{
    struct Case { int width; bool venue; int creditLines; bool manualAndUpdates; bool webSite; };
    for (auto c : { Case { 240, false, 9, true, true }, Case { 430, false, 6, true, true },
                    Case { 430, true, 6, false, false } })
    {
        SCOPED_TRACE ("width " + std::to_string (c.width) + (c.venue ? " VENUE" : ""));
        MenuRig rig (c.width, 350);
        rig.processor->isVenueVersion = c.venue;
        rig.setMenuShown (true);

        const auto main = pageTexts (rig.menu());
        EXPECT_EQ (main[1], c.venue ? "Version 0.1.0.0 64bit (VENUE)" : "Version 0.1.0.0 64bit");
        EXPECT_EQ (findLine (rig.menu(), "Open manual") != nullptr, c.manualAndUpdates);
        EXPECT_EQ (findLine (rig.menu(), "Check for updates") != nullptr, c.manualAndUpdates);

        ASSERT_TRUE (rig.clickLine ("Credits and Options"));
        int creditLines = 0;
        for (auto& l : pageLines (rig.menu()))
            if (juce::String (l.text).contains (", ") || l.text == "Listening Panel")
                ++creditLines;
        EXPECT_EQ (creditLines, c.creditLines);
        EXPECT_EQ (findLine (rig.menu(), TaJuceMenuScreenCreditsAndOptions::webSiteLinkText) != nullptr, c.webSite);
    }
}

TEST (MenuPages, VersionLineAndTechnologyLineTables)
{
    struct V { bool dsp, venue; const char* line; };
    for (auto v : { V { false, false, "Version 1.0.0.5 64bit" }, V { true, false, "Version 1.0.0.5 64bit (DSP)" },
                    V { false, true, "Version 1.0.0.5 64bit (VENUE)" }, V { true, true, "Version 1.0.0.5 64bit (DSP) (VENUE)" } })
        EXPECT_EQ (TaJuceMenuScreenMainMenu::versionLine ("1.0.0.5", v.dsp, v.venue), v.line);

    using W = juce::AudioProcessor::WrapperType;
    struct T { W type; const char* line; };
    for (auto t : { T { W::wrapperType_VST, "VST by Steinberg Media Technologies GmbH" },
                    T { W::wrapperType_VST3, "VST3 by Steinberg Media Technologies GmbH" },
                    T { W::wrapperType_AudioUnit, "AU by Apple Computer Inc" },
                    T { W::wrapperType_AAX, "AAX technology by Avid" },
                    T { W::wrapperType_Standalone, "" }, T { W::wrapperType_Undefined, "" },
                    T { W::wrapperType_LV2, "" } })
        EXPECT_EQ (TaJuceMenuScreenCreditsAndOptions::technologyLine ((int) t.type), t.line) << (int) t.type;

    // A wrapper without a line leaves it out of the page.
    MenuRig rig (430, 350, W::wrapperType_Standalone);
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Credits and Options"));
    for (auto& text : pageTexts (rig.menu()))
        EXPECT_EQ (juce::String (text).contains ("Steinberg"), false);
}

TEST (MenuPages, ChainsOfPagesAreBuiltInOneCall)
{
    MenuRig rig;
    std::vector<int> built;
    rig.menu().showScreen (new ChainPage (&rig.menu(), 3, built));
    EXPECT_EQ (built, (std::vector<int> { 3, 2, 1, 0 }));
    EXPECT_EQ (pageTexts (rig.menu()), (std::vector<std::string> { "TARVO Audio Test Product", "end of chain" }));

    rig.menu().showScreen (nullptr);   // nothing
    EXPECT_EQ (rig.menu().getItemCount(), 2);
}

TEST (MenuPages, HeadingWiderThanTheEditorSitsLowerAndTakesMoreRoom)
{
    for (int width : { 430, 150 })
    {
        MenuRig rig (width, 350);
        rig.menu().showScreen (new LambdaPage (&rig.menu(), [] (TaJuceMenu* m) { m->addItem ("below", 13); }));
        auto* font = rig.menu().getFont18();
        const int m = font->getStringWidth ("TARVO Audio Test Product");
        const auto lines = pageLines (rig.menu());
        SCOPED_TRACE (width);
        if (m + 5 < width)
        {
            EXPECT_EQ (lines[0].y, 15 + (48 - 19) / 2);
            EXPECT_EQ (lines[0].x, width / 2 - (m + 5) / 2 + 5);
            EXPECT_EQ (lines[1].y, 15 + 51 + 10);
        }
        else
        {
            EXPECT_EQ (lines[0].y, 15 + 27);
            EXPECT_EQ (lines[0].x, width / 2 - m / 2);
            EXPECT_EQ (lines[1].y, 15 + 64 + 10);
        }
        EXPECT_EQ (lines[0].w, m);
    }
}

TEST (MenuLines, WrappedTextBreaksAtBlanksAndKeepsAnOverlongWordOnItsOwnLine)
{
    MenuRig rig;
    auto* font = rig.menu().getFont11();
    const int maxWidth = 420 - 40;
    const juce::String longWord = juce::String::repeatedString ("W", 200);
    ASSERT_GT (font->getStringWidth (longWord), maxWidth);

    rig.menu().showScreen (new LambdaPage (&rig.menu(), [&] (TaJuceMenu* m)
    {
        m->addWrappedText ("short line\nsecond piece");
        m->addWrappedText ("alpha " + longWord + " omega \"quoted words stay\" together " + juce::String::repeatedString ("word ", 40));
    }));

    const auto texts = pageTexts (rig.menu());
    ASSERT_GE (texts.size(), 6u);
    EXPECT_EQ (texts[1], "short line");
    EXPECT_EQ (texts[2], "second piece");
    EXPECT_EQ (texts[3], "alpha");
    EXPECT_EQ (texts[4], longWord.toStdString());
    EXPECT_TRUE (juce::String (texts[5]).startsWith ("omega \"quoted words stay\" together word"));
    for (size_t i = 5; i < texts.size(); ++i)
        EXPECT_LE (font->getStringWidth (texts[i]), maxWidth) << texts[i];
}

TEST (MenuLines, MarkupLinesTakeTheirColours)
{
    MenuRig rig;
    rig.menu().showScreen (new LambdaPage (&rig.menu(), [] (TaJuceMenu* m)
    {
        m->addMarkupText ("<textline color=255,0,0>Error</textline>   <textline>Plain");
        m->addMarkupText ("<textline color=300,-1>Wrapped</textline><TEXTLINE>Upper</TEXTLINE>");
    }));

    struct L { const char* text; juce::Colour colour; };
    const L expected[] = { { "Error", juce::Colour (0xffff0000) }, { "Plain", TaJuceMenuColours::menuTextColour },
                           { "Wrapped", juce::Colour (0xff2cff00) },   // 300 mod 256, -1 mod 256, a missing number 0
                           { "Upper", TaJuceMenuColours::menuTextColour } };
    ASSERT_EQ (rig.menu().getItemCount(), 5);
    for (int i = 0; i < 4; ++i)
    {
        auto& item = rig.menu().getItem (i + 1);
        EXPECT_EQ (item.getText(), expected[i].text);
        EXPECT_EQ (((juce::Colour) item.m_textColours[0]).getARGB(), expected[i].colour.getARGB()) << expected[i].text;
    }
}

TEST (MenuLines, APageOfMoreThanAHundredLinesShowsTheFirstHundred)
{
    MenuRig rig;
    rig.menu().showScreen (new LambdaPage (&rig.menu(), [] (TaJuceMenu* m)
    {
        for (int i = 0; i < 130; ++i)
            m->addScreenLink ("line " + juce::String (i), new TaJuceMenuScreenMainMenu (m));
    }));
    EXPECT_EQ (pageLines (rig.menu()).size(), (size_t) TaJuceMenu::numItems);
    EXPECT_EQ (rig.menu().getItem (99).getText(), "line 98");
    EXPECT_LE (rig.menu().getItem (99).getBottom(), 350);
}

TEST (MenuLife, LinksCloseAndReopenFollowShowBaseMenu)
{
    MenuRig rig;
    rig.setMenuShown (true);

    // A link replaces the page; "Back" returns to the main page.
    ASSERT_TRUE (rig.clickLine ("Credits and Options"));
    EXPECT_NE (findLine (rig.menu(), "Options"), nullptr);
    ASSERT_TRUE (rig.clickLine ("Back"));
    EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);

    // " Close ": ShowBaseMenu to 0 at once, the menu hides at the next refresh.
    ASSERT_TRUE (rig.clickLine (" Close "));
    EXPECT_EQ (rig.processor->getParamRecord (TestParam::ShowBaseMenu).value, 0.0f);
    EXPECT_TRUE (rig.processor->needsGuiRefresh);
    EXPECT_TRUE (rig.menu().isMenuVisible());
    rig.editor->updateGui();
    EXPECT_FALSE (rig.menu().isMenuVisible());
    EXPECT_EQ (rig.menu().getItemCount(), 0);
    EXPECT_FALSE (rig.menu().m_modalBackground.m_shade.isVisible());
    for (int i = 0; i < TaJuceMenu::numItems; ++i)
        EXPECT_FALSE (rig.menu().getItem (i).isVisible());

    // A refresh in which ShowBaseMenu did not change leaves the menu as it is.
    rig.menu().setMenuVisible (true);
    rig.editor->updateGui();
    EXPECT_TRUE (rig.menu().isMenuVisible());
    rig.menu().setMenuVisible (false);

    // Opening again shows the main page.
    rig.setMenuShown (true);
    EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);
}

TEST (MenuLife, AResizeWhileASubPageIsShownReturnsToTheMainPage)
{
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Credits and Options"));
    rig.editor->setSize (600, 700);
    EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);
    EXPECT_EQ (rig.menu().getPanelBounds(), juce::Rectangle<int> (90, 75, 420, 550));
    EXPECT_EQ (pageLines (rig.menu())[1].y, 75 + 15 + 61);
}

TEST (MenuLife, ClosingTheEditorWithTheMenuShownLeavesNoBoundSlot)
{
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Credits and Options"));
    EXPECT_TRUE (rig.editor->getParameterControls().size() >= 2);
    rig.editor.reset();   // the option buttons are unbound and leave the surface first
    SUCCEED();
}

TEST_F (MenuOptions, ExportSupportIsStoredAndShowProfilingSwitchesTheProfilerAndClosesTheMenu)
{
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Credits and Options"));

    auto lines = pageLines (rig.menu());
    ASSERT_EQ (lines[4].text, "Export Support");
    ctltest::click (rig.menu().getItem (5));
    EXPECT_EQ (rig.processor->getParamRecord (TestParam::ExportSupport).value, 1.0f);
    float stored = 0.0f;
    EXPECT_TRUE (ta::readProductRegistryFloat ("ExportSupport", stored));
    EXPECT_EQ (stored, 1.0f);
    rig.editor->updateGui();
    EXPECT_EQ (rig.menu().getItem (5).isOn(), 1);   // shows "On" from the refresh

    ctltest::click (rig.menu().getItem (3));   // Show profiling
    EXPECT_EQ (rig.processor->profiler.getMode(), 1);
    for (int i = 0; i < rig.processor->profiler.getNumItems(); ++i)
        EXPECT_TRUE (rig.processor->profiler.getItem (i)->isEnabled());
    rig.editor->updateGui();
    EXPECT_FALSE (rig.menu().isMenuVisible());
}

TEST_F (MenuOptions, TimecodeSelectorIsBoundAndCountsAsAnExtraControl)
{
    MenuRig rig;
    TaJuceSelectorControl* selector = nullptr;
    rig.menu().showScreen (new LambdaPage (&rig.menu(), [&] (TaJuceMenu* m) { selector = rig.editor->createTimecodeSupportSelector (m); }));
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getNumItems(), 3);
    EXPECT_EQ (selector->getItemText (0), "Detect");
    EXPECT_EQ (selector->getParameterIndex(), (int) TestParam::TimecodeSupport);
    EXPECT_EQ (rig.menu().getNumExtraControls(), 1);
    EXPECT_EQ (pageTexts (rig.menu())[1], "Host Supports Timecode");
    EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (215, 76, 30, 13));
    EXPECT_TRUE (rig.editor->getParameterControls().contains (selector));

    rig.menu().clearItems();
    EXPECT_EQ (rig.menu().getNumExtraControls(), 0);
    EXPECT_EQ (rig.editor->getParameterControls().size(), 0);
}

//==============================================================================
// The manual, web links and their argument vectors

namespace
{
/** Records the argument vectors that would have been started (and says they were, unless
    told that the program could not be started). */
struct RecordedStarts
{
    explicit RecordedStarts (bool starts = true)
    {
        ta::setProgramStarterForTesting ([this, starts] (const juce::StringArray& argv) { argvs.push_back (argv); return starts; });
    }
    ~RecordedStarts()   { ta::setProgramStarterForTesting ({}); }

    std::vector<juce::StringArray> argvs;
};

/** The lines of an error page between its heading and its last line ("Ok"), and the error page
    lines a text gives: each line break of the text starts a new line, so the lines joined
    with blanks are the text with blanks for its line breaks, and each piece of the text after
    a line break starts a line. */
void expectErrorPage (TaJuceMenu& menu, const juce::String& text)
{
    const auto texts = pageTexts (menu);
    ASSERT_GE (texts.size(), 3u);
    juce::StringArray lines;
    for (size_t i = 1; i + 1 < texts.size(); ++i)
        lines.add (texts[i]);

    EXPECT_EQ (lines.joinIntoString (" "), text.replace ("\n", " "));
    juce::StringArray pieces;
    pieces.addTokens (text, "\n", "");
    for (int i = 1; i < pieces.size(); ++i)
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (auto& l) { return pieces[i].startsWith (l) && l.isNotEmpty(); }))
            << "a line starts with \"" << pieces[i].substring (0, 20) << "\"";
    EXPECT_EQ (texts.back(), "Ok");
}

/** PATH names other folders while it lives. */
struct ScopedSearchPath
{
    explicit ScopedSearchPath (const juce::String& path)  { ::setenv ("PATH", path.toRawUTF8(), 1); }
    ~ScopedSearchPath()                                    { ::setenv ("PATH", old.toRawUTF8(), 1); }
    const juce::String old = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
};

/** A folder of the scratch folder with an "xdg-open" that runs the shell's lines given. */
juce::File makeOpener (const juce::String& label, const juce::String& lines)
{
    const auto folder = tatest::makeScratchFolder (label);
    const auto opener = folder.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\n" + lines + "\n", false, false, "\n");
    opener.setExecutePermission (true);
    return folder;
}

/** Waits (running the message loop) for the page of a button "Ok": an error page. */
bool waitForErrorPage (TaJuceMenu& menu)
{
    return tatest::waitUntil ([&] { return findLine (menu, "Ok") != nullptr; }, 5000);
}
} // namespace

TEST_F (MenuSettingsTest, ManualWithAwkwardCharactersReachesTheOpenerAsOneArgument)
{
    const auto folder = tatest::makeScratchFolder ("install $(touch pwned) `id` \"q\" 'a'");
    const auto manual = folder.getChildFile ("TestProduct Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4\n"));
    ASSERT_TRUE (ta::writeProductRegistryString ("Install Folder", folder.getFullPathName()));

    RecordedStarts starts;
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Open manual"));

    ASSERT_EQ (starts.argvs.size(), 1u);
    EXPECT_EQ (starts.argvs[0], juce::StringArray (juce::String ("xdg-open"), manual.getFullPathName()));
    EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);   // back on the main page
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
}

TEST_F (MenuSettingsTest, AManualThatCannotBeOpenedShowsTheErrorPageWithThePathLookedFor)
{
    const auto folder = tatest::makeScratchFolder ("install");
    const auto manualPath = folder.getChildFile ("TestProduct Manual.pdf").getFullPathName();
    auto install = [&] { ta::writeProductRegistryString ("Install Folder", folder.getFullPathName()); };

    struct Case { const char* what; std::function<void()> prepare; bool openerStarts; juce::String shownPath; };
    const std::vector<Case> cases {
        // Without an installation the path is the product's file name after the separator.
        { "no install folder",     [] {}, true, "/TestProduct Manual.pdf" },
        { "missing file",          install, true, manualPath },
        { "a folder in its place", [&] { install(); juce::File (manualPath).createDirectory(); }, true, manualPath },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.prepare();
        RecordedStarts starts (c.openerStarts);
        MenuRig rig;
        rig.setMenuShown (true);
        ASSERT_TRUE (rig.clickLine ("Open manual"));
        EXPECT_EQ (starts.argvs.size(), c.openerStarts ? 0u : 1u);

        // The text as the system words it, with the platform's separator and its line break.
        const auto expectedText = "I'm sorry, I wasn't able to find the manual at " + c.shownPath
                                  + "\nYou may need to re-run the installer for this plug-in. If that doesn't help please email "
                                    "support@tarvoaudio.example";
        expectErrorPage (rig.menu(), expectedText);
        ASSERT_TRUE (rig.clickLine ("Ok"));
        EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);
    }
}

// A manual that is there but could not be opened (no opener on the search path, one that cannot
// be run) is not a missing one: its page says the opener failed and names the file to open by
// hand; only a missing manual asks for the installer. The real starter throughout.
TEST_F (MenuSettingsTest, AManualThatIsThereButCannotBeOpenedIsNotCalledMissing)
{
    const auto folder = tatest::makeScratchFolder ("install");
    const auto manual = folder.getChildFile ("TestProduct Manual.pdf");
    ASSERT_TRUE (ta::writeProductRegistryString ("Install Folder", folder.getFullPathName()));

    const auto noOpener = tatest::makeScratchFolder ("no-opener");
    const auto brokenOpener = tatest::makeScratchFolder ("broken-opener");
    ASSERT_TRUE (brokenOpener.getChildFile ("xdg-open").replaceWithText ("not a program\n"));
    ASSERT_TRUE (brokenOpener.getChildFile ("xdg-open").setExecutePermission (true));
    const auto workingOpener = tatest::makeScratchFolder ("working-opener");
    const auto record = workingOpener.getChildFile ("argv.txt");
    ASSERT_TRUE (workingOpener.getChildFile ("xdg-open").replaceWithText (
        "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (workingOpener.getChildFile ("xdg-open").setExecutePermission (true));

    const auto missingText = "I'm sorry, I wasn't able to find the manual at " + manual.getFullPathName()
                             + "\nYou may need to re-run the installer for this plug-in. If that doesn't help please email "
                               "support@tarvoaudio.example";
    const auto notOpenedText = "I'm sorry, I wasn't able to open the manual: no viewer could be started (xdg-open, package xdg-utils)."
                               "\nPlease open " + manual.getFullPathName() + " in your PDF viewer. If that doesn't help please email "
                               "support@tarvoaudio.example";

    // xdg-open ends with 1 (bad arguments), 3 (no program for the file's type, as on a
    // machine without a desktop) or 4 (the action failed) at once: the page follows shortly.
    enum class Shown { opened, missingPage, notOpenedPage };
    struct Case { const char* what; bool manualThere; juce::File searchPath; Shown shown; };
    const Case cases[] = {
        { "missing, an opener on the search path", false, workingOpener,                        Shown::missingPage },
        { "missing, no opener",                    false, noOpener,                             Shown::missingPage },
        { "there, no opener on the search path",   true,  noOpener,                             Shown::notOpenedPage },
        { "there, an opener that cannot be run",   true,  brokenOpener,                         Shown::notOpenedPage },
        { "there, an opener that ends with 1",     true,  makeOpener ("opener-1", "exit 1"),    Shown::notOpenedPage },
        { "there, an opener that ends with 3",     true,  makeOpener ("opener-3", "exit 3"),    Shown::notOpenedPage },
        { "there, an opener that ends with 4",     true,  makeOpener ("opener-4", "exit 4"),    Shown::notOpenedPage },
        { "there, an opener on the search path",   true,  workingOpener,                        Shown::opened },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manual.deleteFile();
        record.deleteFile();
        if (c.manualThere)
        {
            ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4\n"));
        }

        MenuRig rig;
        rig.setMenuShown (true);
        tatest::LogCapture log;
        {
            ScopedSearchPath path (c.searchPath.getFullPathName());
            ASSERT_TRUE (rig.clickLine ("Open manual"));
        }

        if (c.shown == Shown::opened)
        {
            EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);   // back on the main page
            EXPECT_TRUE (ta_test::waitUntil ([&] { return record.loadFileAsString() == manual.getFullPathName() + "\n"; }, 10000))
                << record.loadFileAsString();
            EXPECT_TRUE (tatest::waitUntil ([&] { return ! rig.menu().isOpenerWatched(); }, 5000));
            EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr) << "an opener that ended with 0 changes nothing";
            EXPECT_EQ (log.problems().size(), 0);
            continue;
        }

        ASSERT_TRUE (waitForErrorPage (rig.menu()));
        EXPECT_EQ (log.problems().size(), c.shown == Shown::notOpenedPage ? 1 : 0) << "the WARNING line names the opener and why";
        expectErrorPage (rig.menu(), c.shown == Shown::missingPage ? missingText : notOpenedText);
        ASSERT_TRUE (rig.clickLine ("Ok"));
        EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);
    }
}

// The opener's failure comes after the page went back to the main page: by then the user may
// have closed the menu (the failure is only logged) or the editor (nothing of it is touched).
TEST_F (MenuSettingsTest, AnOpenersFailureAfterTheMenuOrTheEditorClosedShowsNothing)
{
    const auto folder = tatest::makeScratchFolder ("install");
    ASSERT_TRUE (folder.getChildFile ("TestProduct Manual.pdf").replaceWithText ("%PDF-1.4\n"));
    ASSERT_TRUE (ta::writeProductRegistryString ("Install Folder", folder.getFullPathName()));

    // The opener ends with 3 when told to, and leaves a mark as it does.
    const auto go = folder.getChildFile ("go"), ended = folder.getChildFile ("ended");
    const auto opener = makeOpener ("waiting-opener", "while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.01; done\n"
                                                      "touch '" + ended.getFullPathName() + "'\nexit 3");

    for (const bool closeEditor : { false, true })
    {
        SCOPED_TRACE (closeEditor ? "the editor closed" : "the menu closed");
        go.deleteFile();
        ended.deleteFile();
        MenuRig rig;
        rig.setMenuShown (true);
        tatest::LogCapture log;
        {
            ScopedSearchPath path (opener.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
            ASSERT_TRUE (rig.clickLine ("Open manual"));
        }
        EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);

        if (closeEditor)
            rig.editor.reset();
        else
            rig.setMenuShown (false);

        ASSERT_TRUE (go.replaceWithText ("go"));
        ASSERT_TRUE (ta_test::waitUntil ([&] { return ended.exists(); }, 10000));
        if (closeEditor)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            continue;
        }

        ASSERT_TRUE (tatest::waitUntil ([&] { return ! rig.menu().isOpenerWatched(); }, 5000));
        EXPECT_FALSE (rig.menu().isMenuVisible());
        EXPECT_EQ (rig.menu().getItemCount(), 0);
        EXPECT_EQ (log.problems().size(), 1) << "the WARNING line names the opener and its end";
    }
}

TEST (MenuWebLinks, ProgramsStartWithTheirArgumentVectorAndNoShell)
{
    // The real starter, with a fake "xdg-open" first in PATH that writes its arguments down.
    const auto bin = tatest::makeScratchFolder ("fake-opener");
    const auto record = bin.getChildFile ("argv.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.getFullPathName() + "'; done\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // A shell would create "ta_pwned" in its working folder.
    const juce::String awkward = bin.getFullPathName() + "/a b $(touch ta_pwned) `touch ta_pwned` \"x\" 'y'.pdf";
    ASSERT_TRUE (juce::File (awkward).replaceWithText ("x"));
    EXPECT_TRUE (ta::openDocumentFile (juce::File (awkward)));
    EXPECT_TRUE (ta::openWebAddress ("https://www.tarvoaudio.example/hotlink.php?id=a&b=$(id)"));

    for (int i = 0; i < 200 && record.loadFileAsString().trimEnd().indexOf ("\n") < 0; ++i)
        juce::Thread::sleep (10);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    lines.sort (false);
    EXPECT_EQ (lines, juce::StringArray (awkward, juce::String ("https://www.tarvoaudio.example/hotlink.php?id=a&b=$(id)")));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("ta_pwned").exists());
    EXPECT_FALSE (bin.getChildFile ("ta_pwned").exists());

    // Refused: not a file, not a web address.
    tatest::LogCapture log;
    EXPECT_FALSE (ta::openDocumentFile (bin));
    EXPECT_FALSE (ta::openDocumentFile (juce::File (bin.getFullPathName() + "/missing.pdf")));
    EXPECT_FALSE (ta::openWebAddress ("file:///etc/passwd"));
    EXPECT_EQ (log.problems().size(), 3);
}

TEST_F (MenuSettingsTest, WebSiteAndDownloadsOpenTheirHotlinksAndReturnToTheMainPage)
{
    RecordedStarts starts;
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Credits and Options"));
    ASSERT_TRUE (rig.clickLine (TaJuceMenuScreenCreditsAndOptions::webSiteLinkText));
    EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);

    rig.menu().showScreen (new TaJuceMenuScreenNewerVersionAvailable (&rig.menu()));
    ASSERT_TRUE (rig.clickLine ("Visit 'My Downloads'"));
    EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);

    ASSERT_EQ (starts.argvs.size(), 2u);
    EXPECT_EQ (starts.argvs[0], juce::StringArray ({ "xdg-open",
        "https://www.tarvoaudio.example/hotlink.php?id=TestProduct&version=0.1.0.0&hotlink=BACK_BUTTON_NORMAL&format=LINUX_VST3&procdepth=3264" }));
    EXPECT_EQ (starts.argvs[1][1],
        "https://www.tarvoaudio.example/hotlink.php?id=TestProduct&version=0.1.0.0&hotlink=DOWNLOAD_CR&format=LINUX_VST3&procdepth=3264");
}

// A link that cannot be opened (no opener on the search path, or one that could not be started)
// says so on a page of its own, with the maker's site to visit instead; "Ok" goes back to the
// main page.
TEST_F (MenuSettingsTest, WebLinksThatCannotBeOpenedSayWhyOnTheirPage)
{
    const auto noOpener = tatest::makeScratchFolder ("no-opener");
    const auto brokenOpener = tatest::makeScratchFolder ("broken-opener");
    brokenOpener.getChildFile ("xdg-open").replaceWithText ("not a program\n");
    brokenOpener.getChildFile ("xdg-open").setExecutePermission (true);

    const juce::String expectedText =
        "I'm sorry, I wasn't able to open the web page: no web browser could be started (xdg-open, package xdg-utils)."
        "\nPlease visit https://www.tarvoaudio.example/ in your browser. If that doesn't help please email support@tarvoaudio.example";

    struct Case { const char* what; juce::String searchPath; };
    const Case cases[] = {
        { "no opener on the search path",  noOpener.getFullPathName() },
        { "an opener that cannot be run",  brokenOpener.getFullPathName() },
        { "an opener that ends with 3",    makeOpener ("opener-3", "exit 3").getFullPathName() },
    };

    for (auto& c : cases)
    {
        for (auto link : { TaJuceMenuScreenCreditsAndOptions::webSiteLinkText, "Visit 'My Downloads'" })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + link);
            MenuRig rig;
            rig.setMenuShown (true);
            if (juce::String (link).startsWith ("Visit '"))
                rig.menu().showScreen (new TaJuceMenuScreenNewerVersionAvailable (&rig.menu()));
            else
                ASSERT_TRUE (rig.clickLine ("Credits and Options"));

            tatest::LogCapture log;
            {
                ScopedSearchPath path (c.searchPath);
                ASSERT_TRUE (rig.clickLine (link));
            }
            ASSERT_TRUE (waitForErrorPage (rig.menu()));
            EXPECT_EQ (log.problems().size(), 1) << "the WARNING line names the opener and why";

            expectErrorPage (rig.menu(), expectedText);
            ASSERT_TRUE (rig.clickLine ("Ok"));
            EXPECT_NE (findLine (rig.menu(), "Credits and Options"), nullptr);
        }
    }
}

// Frames come on request only: the menu asks for one whenever its page changes (shown,
// another page, cleared, hidden), and a request that changes nothing asks for none.
TEST (MenuFrames, EveryChangeOfThePageAsksForAFrame)
{
    MenuRig rig;
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    auto& surface = *rig.editor->getOglComponent();
    auto& menu = rig.menu();

    tatest::expectFrameRequests (surface, {
        { "nothing", [] {}, false },
        { "shown", [&] { menu.setMenuVisible (true); }, true },
        { "shown again", [&] { menu.setMenuVisible (true); }, false },
        { "another page", [&] { menu.showScreen (new TaJuceMenuScreenMainMenu (&menu)); }, true },
        { "cleared", [&] { menu.clearItems(); }, true },
        { "hidden", [&] { menu.setMenuVisible (false); }, true },
        { "hidden again", [&] { menu.setMenuVisible (false); }, false },
    });
}
