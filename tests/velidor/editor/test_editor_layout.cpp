// The rectangles of VelidorEditorLayout.h (which the test host clicks) against where the built
// editor really puts its controls, for mono and stereo mixes of one to six channels and more,
// and the fixed window arithmetic.
#include "EditorTestSupport.h"

using namespace edtest;
namespace L = VelidorLayout;

namespace
{
struct Mix
{
    const char* name;
    std::vector<int> channels;   // per instance, in registration order
};

/** Bit i set for every strip that is the right channel of a stereo instance. */
unsigned long long rightChannelsOf (const std::vector<int>& channels)
{
    unsigned long long mask = 0;
    int strip = 0;
    for (int c : channels)
    {
        if (c == 2)
            mask |= 1ull << (strip + 1);
        strip += c;
    }
    return mask;
}

/** One instance per entry (1 mono, 2 stereo), the first one's editor opened. */
VelidorEditor& openWithMix (EditorRig& rig, const std::vector<int>& channels)
{
    for (int c : channels)
        rig.add (c);
    return rig.open (0);
}
} // namespace

TEST (EditorLayout, WidthsFollowTheChannelCount)
{
    const struct { int strips, stripWidth, editorWidth; } cases[] = {
        { 0, 100, 430 }, { 1, 90, 430 }, { 2, 80, 430 }, { 3, 70, 430 }, { 4, 60, 430 },
        { 5, 60, 500 }, { 6, 60, 570 }, { 16, 60, 1270 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (L::stripWidthFor (c.strips), c.stripWidth) << c.strips;
        EXPECT_EQ (L::editorWidthFor (c.strips), c.editorWidth) << c.strips;
    }

    // Shares of equal weights: the remainder goes to the later entries.
    EXPECT_EQ (L::weightedShare (224, 5, 0), 44);
    for (int j = 1; j < 5; ++j)
        EXPECT_EQ (L::weightedShare (224, 5, j), 45) << j;
    EXPECT_EQ (L::weightedShare (0, 3, 1), 0);
    EXPECT_EQ (L::weightedShare (10, 0, 0), 0);
}

TEST (EditorLayout, FixedControlsAreWhereTheHeaderSays)
{
    EditorRig rig;
    rig.add (1);
    auto& editor = rig.open (0);

    EXPECT_EQ (editor.getWidth(), L::defaultWidth);
    EXPECT_EQ (editor.getHeight(), L::defaultHeight);

    const struct { const char* name; juce::Component* c; L::Rect r; } cases[] = {
        { "rename", &editor.m_btnRenameGroup, L::renameButton() },
        { "selector", &editor.m_groupSelector, L::groupSelector() },
        { "align", &editor.m_btnAlign, L::alignButton() },
        { "title", &editor.m_btnTitle, L::titleButton() },
        { "logo", &editor.m_logo, L::logo() },
        { "busy icon", &editor.m_busyIcon, L::busyIcon() },
        { "threshold", &editor.m_corrThreshold, L::thresholdControl },
    };
    for (const auto& c : cases)
        EXPECT_EQ (boundsIn (editor, *c.c), toJuce (c.r)) << c.name;

    // Spot values a reader can check against the picture: 430 wide, the control row centred.
    EXPECT_EQ (toJuce (L::alignButton()), juce::Rectangle<int> (230, 62, 86, 24));
    EXPECT_EQ (toJuce (L::cancelButton()), juce::Rectangle<int> (321, 62, 50, 24));
    EXPECT_EQ (toJuce (L::logo()), juce::Rectangle<int> (115, 0, 200, 32));
    EXPECT_EQ (toJuce (L::reportPanel()), juce::Rectangle<int> (65, 75, 300, 200));
    EXPECT_EQ (toJuce (L::closeButton()), juce::Rectangle<int> (317, 246, 43, 24));

    // The threshold lies below the window: out of sight and out of reach.
    EXPECT_GE (editor.m_corrThreshold.getY(), editor.getHeight());
}

TEST (EditorLayout, ChannelControlsAreWhereTheHeaderSaysForMonoAndStereoMixes)
{
    const Mix mixes[] = {
        { "one mono", { 1 } },
        { "one stereo", { 2 } },
        { "mono and stereo", { 1, 2 } },
        { "three mono", { 1, 1, 1 } },
        { "four mono", { 1, 1, 1, 1 } },
        { "two stereo", { 2, 2 } },
        { "five mono", { 1, 1, 1, 1, 1 } },
        { "stereo, mono, stereo", { 2, 1, 2 } },
        { "three stereo", { 2, 2, 2 } },
    };

    for (const auto& mix : mixes)
    {
        SCOPED_TRACE (mix.name);
        EditorRig rig;
        auto& editor = openWithMix (rig, mix.channels);

        const int numStrips = editor.getNumStrips();
        const auto columns = L::channelColumns (numStrips, rightChannelsOf (mix.channels));
        ASSERT_EQ (numStrips, columns.numStrips);
        EXPECT_EQ (editor.getWidth(), columns.width);

        for (int i = 0; i < numStrips; ++i)
        {
            SCOPED_TRACE ("strip " + std::to_string (i));
            auto& s = *editor.getStrip (i);
            EXPECT_EQ (boundsIn (editor, s.m_btnReference), toJuce (L::referenceButton (columns, i)));
            EXPECT_EQ (boundsIn (editor, s.m_btnPolarity), toJuce (L::polarityButton (columns, i)));
            EXPECT_EQ (boundsIn (editor, s.m_dragDelay), toJuce (L::delayReadout (columns, i)));
            EXPECT_EQ (boundsIn (editor, s.m_btnBypass), toJuce (L::bypassButton (columns, i)));
            EXPECT_EQ (boundsIn (editor, s.m_txtTrackName), toJuce (L::trackName (columns, i)));
            EXPECT_EQ (boundsIn (editor, s.m_audioIcon), toJuce (L::audioIcon (columns, i)));

            if (((rightChannelsOf (mix.channels) >> i) & 1ull) != 0)
            {
                EXPECT_EQ (boundsIn (editor, s.m_lblSeparator1).getX(), columns.separatorX[i]);
                EXPECT_EQ (boundsIn (editor, s.m_lblSeparator1).getWidth(), L::stripSpacing);
            }
        }

        EXPECT_EQ (boundsIn (editor, editor.m_btnBypassAll), toJuce (L::bypassAllButton (columns)));
        EXPECT_EQ (boundsIn (editor, editor.m_lblReference), toJuce (L::heading (columns, 0)));
        EXPECT_EQ (boundsIn (editor, editor.m_lblSamples), toJuce (L::heading (columns, 2)));

        // The fixed controls stay centred over the wider window.
        EXPECT_EQ (boundsIn (editor, editor.m_btnAlign), toJuce (L::alignButton (columns.width)));
        EXPECT_EQ (boundsIn (editor, editor.m_btnTitle), toJuce (L::titleButton (columns.width)));
    }
}

TEST (EditorLayout, CaptureControlsListRowsAndReportFollowTheHeader)
{
    EditorRig rig;
    for (int i = 0; i < 5; ++i)
        rig.add (1);
    auto& editor = rig.open (0);
    const int width = editor.getWidth();
    ASSERT_EQ (width, 500);

    // During capture Align and Cancel sit on the panel over the controls, where they were.
    rig[0].setParameterValue (VelidorParam::CalculateAlignment, 1.0f, false);
    rig.settle();
    ASSERT_TRUE (editor.m_btnControlsFader.isVisible());
    EXPECT_EQ (boundsIn (editor, editor.m_btnAlign), toJuce (L::alignButton (width)));
    EXPECT_EQ (boundsIn (editor, editor.m_btnCancel), toJuce (L::cancelButton (width)));
    rig[0].setParameterValue (VelidorParam::CancelAlignment, 1.0f, false);
    rig[0].setParameterValue (VelidorParam::CancelAlignment, 0.0f, false);
    rig.settle();

    // The selector's list opens under it, one row per group in use and one more.
    editor.m_groupSelector.openPopup();
    ASSERT_TRUE (editor.m_groupSelector.isPopupOpen());
    const auto list = boundsIn (editor, editor.m_groupSelector.m_Popup);
    EXPECT_EQ (list.getPosition(), toJuce (L::groupListRow (0, width)).getPosition());
    EXPECT_EQ (editor.m_groupSelector.getRowHeight(), L::selectorListRowHeight);
    EXPECT_EQ (list.getHeight(), 2 * L::selectorListRowHeight);
    editor.m_groupSelector.closePopup();

    // While the group is renamed the name entry takes the selector's place.
    click (editor.m_btnRenameGroup);
    EXPECT_EQ (boundsIn (editor, editor.m_txtGroupName), toJuce (L::groupNameEntry (width)));
    click (editor.m_btnRenameGroup);

    // The report's panel and Close, centred for the editor's size.
    editor.m_overlayWindow.setShown (true);
    EXPECT_EQ (boundsIn (editor, editor.m_overlayWindow.m_btnMainPanel), toJuce (L::reportPanel (width)));
    EXPECT_EQ (boundsIn (editor, editor.m_overlayWindow.m_btnClose), toJuce (L::closeButton (width)));
}

// The window follows the group's channel count only as far as the screen it opens on allows:
// wider groups would put Align, the menu button and Bypass All out of reach.
TEST (EditorLayout, NeverWiderThanTheUsableWidthOfTheScreen)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const int usable = display->userArea.getWidth();

    for (int stereoInstances : { 3, 8, 9, 16 })
    {
        SCOPED_TRACE (std::to_string (stereoInstances) + " stereo instances");
        EditorRig rig;
        for (int i = 0; i < stereoInstances; ++i)
            rig.add (2);
        auto& editor = rig.open (0);

        const int wanted = L::editorWidthFor (2 * stereoInstances);
        EXPECT_EQ (editor.getWidth(), juce::jmin (wanted, usable)) << "the channel count alone asks for " << wanted;

        for (auto* c : { (juce::Component*) &editor.m_btnAlign, (juce::Component*) &editor.m_btnTitle,
                         (juce::Component*) &editor.m_btnBypassAll, (juce::Component*) &editor.m_groupSelector })
        {
            const auto b = boundsIn (editor, *c);
            EXPECT_TRUE (editor.getLocalBounds().contains (b)) << c->getName() << " at " << b.toString();
        }
    }
}

// Strips that need more than the widest window scroll between the headings column and Bypass
// All: every control of a strip in view is where the header says at the scroll offset, the
// headings, Bypass All and the top row stay where they are, and the scroll bar lies in the
// bottom margin.
TEST (EditorLayout, ScrollingStripsAreWhereTheHeaderSaysAtEveryOffset)
{
    const struct { const char* name; std::vector<int> channels; int maxWidth; } mixes[] = {
        { "sixteen stereo on the screen", std::vector<int> (16, 2), 0 },
        { "nine mono in 600 pixels", std::vector<int> (9, 1), 600 },
        { "mono and stereo in 700 pixels", { 1, 2, 2, 1, 2, 1, 1, 2 }, 700 },
    };

    for (const auto& mix : mixes)
    {
        SCOPED_TRACE (mix.name);
        EditorRig rig;
        auto& editor = openWithMix (rig, mix.channels);
        if (mix.maxWidth > 0)
        {
            editor.setMaximumWidth (mix.maxWidth);
            rig.settle();
        }

        const int maxWidth = editor.getMaximumWidth();
        const int numStrips = editor.getNumStrips();
        const auto rights = rightChannelsOf (mix.channels);
        ASSERT_TRUE (editor.areStripsScrolling());
        ASSERT_EQ (editor.getWidth(), L::channelColumns (numStrips, rights, maxWidth).width);
        EXPECT_LE (editor.getWidth(), maxWidth);

        const auto start = L::channelColumns (numStrips, rights, maxWidth, 0);
        const int maxOffset = start.scrollRange().maxOffset();
        ASSERT_GT (maxOffset, 0);
        EXPECT_EQ (boundsIn (editor, editor.m_stripArea), toJuce (L::scrollArea (start)));

        for (int offset : { 0, L::scrollStep, maxOffset / 2, maxOffset, maxOffset + 500 })
        {
            SCOPED_TRACE ("offset " + std::to_string (offset));
            editor.m_stripArea.setOffset (offset);
            const auto columns = L::channelColumns (numStrips, rights, maxWidth, offset);
            EXPECT_EQ (editor.m_stripArea.getOffset(), columns.scrollOffset);

            int inView = 0;
            for (int i = 0; i < numStrips; ++i)
            {
                auto& s = *editor.getStrip (i);
                EXPECT_EQ (boundsIn (editor, s.m_btnReference), toJuce (L::referenceButton (columns, i))) << "strip " << i;
                EXPECT_EQ (boundsIn (editor, s.m_dragDelay), toJuce (L::delayReadout (columns, i))) << "strip " << i;
                EXPECT_EQ (boundsIn (editor, s.m_txtTrackName), toJuce (L::trackName (columns, i))) << "strip " << i;
                const bool shown = toJuce (L::scrollArea (columns)).contains (boundsIn (editor, s.m_btnBypass));
                EXPECT_EQ (shown, L::stripInView (columns, i)) << "strip " << i;
                inView += shown ? 1 : 0;
            }
            EXPECT_GT (inView, 0);
            EXPECT_LT (inView, numStrips);

            // What stays: the headings, Bypass All, the top row; the bar in the bottom margin.
            EXPECT_EQ (boundsIn (editor, editor.m_lblReference), toJuce (L::heading (columns, 0)));
            EXPECT_EQ (boundsIn (editor, editor.m_btnBypassAll), toJuce (L::bypassAllButton (columns)));
            EXPECT_EQ (boundsIn (editor, editor.m_btnAlign), toJuce (L::alignButton (columns.width)));
            EXPECT_EQ (boundsIn (editor, editor.m_btnTitle), toJuce (L::titleButton (columns.width)));
            EXPECT_EQ (editor.m_stripArea.getTrackBounds() + editor.m_stripArea.getBounds().getPosition()
                           + editor.m_controlsGrid.getPosition(),
                       toJuce (L::scrollTrack (columns)));
            EXPECT_EQ (editor.m_stripArea.getThumbBounds() + boundsIn (editor, editor.m_stripArea).getPosition(),
                       toJuce (L::scrollThumb (columns)));
        }

        // Every strip can be brought into view.
        for (int i = 0; i < numStrips; ++i)
        {
            const auto columns = L::channelColumns (numStrips, rights, maxWidth, editor.m_stripArea.getOffset());
            editor.m_stripArea.setOffset (L::offsetToShowStrip (columns, i));
            const auto shownAt = L::channelColumns (numStrips, rights, maxWidth, editor.m_stripArea.getOffset());
            EXPECT_TRUE (L::stripInView (shownAt, i)) << "strip " << i;
            EXPECT_TRUE (toJuce (L::scrollArea (shownAt)).contains (boundsIn (editor, editor.getStrip (i)->m_btnPolarity)))
                << "strip " << i;
        }
    }
}

// The strips are laid out again when the group or the width limit changes: the offset stays
// (within the new range), and once the strips fit again the layout is the unscrolled one.
TEST (EditorLayout, ScrollingFollowsTheGroupAndTheWidthLimit)
{
    EditorRig rig;
    for (int i = 0; i < 12; ++i)
        rig.add (1);
    auto& editor = rig.open (0);
    ASSERT_FALSE (editor.areStripsScrolling());
    ASSERT_EQ (editor.getWidth(), L::editorWidthFor (12));

    editor.setMaximumWidth (640);
    rig.settle();
    ASSERT_TRUE (editor.areStripsScrolling());
    EXPECT_EQ (editor.getWidth(), 640);
    editor.m_stripArea.setOffset (3 * L::scrollStep);

    // One more instance: the strips are rebuilt and the view stays where it was.
    rig.add (1);
    rig.settle();
    ASSERT_EQ (editor.getNumStrips(), 13);
    EXPECT_EQ (editor.m_stripArea.getOffset(), 3 * L::scrollStep);
    const auto columns = L::channelColumns (13, 0, 640, 3 * L::scrollStep);
    EXPECT_EQ (boundsIn (editor, editor.getStrip (5)->m_btnPolarity), toJuce (L::polarityButton (columns, 5)));

    // A limit that no longer asks for scrolling, then instances leaving: the unscrolled layout.
    editor.setMaximumWidth (0);
    rig.settle();
    EXPECT_FALSE (editor.areStripsScrolling());
    EXPECT_EQ (editor.getWidth(), L::editorWidthFor (13));
    EXPECT_EQ (editor.m_stripArea.getParentComponent(), nullptr);
    for (size_t i = 12; i >= 4; --i)
        rig.remove (i);
    rig.settle();
    const auto four = L::channelColumns (4);
    EXPECT_EQ (editor.getWidth(), L::defaultWidth);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (boundsIn (editor, editor.getStrip (i)->m_btnPolarity), toJuce (L::polarityButton (four, i))) << i;
    EXPECT_EQ (boundsIn (editor, editor.m_btnBypassAll), toJuce (L::bypassAllButton (four)));
}

TEST (EditorLayout, MenuPagesAreWhereTheHeaderSays)
{
    EditorRig rig;
    rig.add (1);
    auto& editor = rig.open (0);
    auto& menu = editor.m_menu;

    // The "?" button's parameter opens the menu at the editor's next refresh.
    click (editor.m_btnTitle);
    editor.updateGui();
    ASSERT_TRUE (menu.isMenuVisible());

    const auto lineOf = [&] (const juce::String& text) -> juce::Rectangle<int>
    {
        for (int i = 0; i < menu.getItemCount(); ++i)
            if (menu.getItem (i).getText() == text)
                return menu.getItem (i).getBounds();
        ADD_FAILURE() << "no line " << text;
        return {};
    };
    // Links are narrowed around the line's centre: compare rows and centres.
    const auto expectLine = [&] (const juce::String& text, const L::Rect& r)
    {
        const auto b = lineOf (text);
        EXPECT_EQ (b.getY(), r.y) << text;
        EXPECT_EQ (b.getHeight(), r.h) << text;
        EXPECT_NEAR (b.getCentreX(), r.centreX(), 1) << text;
    };

    expectLine ("Credits and Options", L::MenuPage::creditsAndOptionsLink);
    expectLine ("Open manual", L::MenuPage::openManualLink);
    expectLine ("Check for updates", L::MenuPage::checkForUpdatesLink);
    expectLine (" Close ", L::MenuPage::closeLink);

    for (int i = 0; i < menu.getItemCount(); ++i)
        if (menu.getItem (i).getText() == "Credits and Options")
        {
            click (menu.getItem (i));
            break;
        }
    EXPECT_EQ (menu.getItem (1).getText(), "Options");
    EXPECT_EQ (menu.getItem (4).getText(), "Export Support");
    EXPECT_EQ (menu.getItem (3).getBounds(), toJuce (L::MenuPage::showProfilingButton));
    EXPECT_EQ (menu.getItem (5).getBounds(), toJuce (L::MenuPage::exportSupportButton));
    expectLine ("Back", L::MenuPage::backLink);
}
