// Tabs (the bar's layout, selection, the container's pages) and the colour picker (its grid's
// arithmetic, palette lookups and blends as the controls draw them, choosing a colour, the
// trigger button's panel), with the outline corner images, without a display.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/analysis/base/TaJucePalette.h"
#include "ta_juce_helpers/controls/TaJuceCornerImageCache.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourGridFilter.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourPickerTriggerButton.h"
#include "ta_juce_helpers/controls/picker/TaJucePickerColours.h"
#include "ta_juce_helpers/controls/tabs/TaJuceTabBarButton.h"
#include "ta_juce_helpers/controls/tabs/TaJuceTabbedComponent.h"

using namespace ctltest;

namespace
{
/** A tab whose preferred length is given (the font's widths are the host's). */
struct FixedTab : public TaJuceTabBarButton
{
    // TaJuceTabBarButton is built on a virtual juce::Component base, so the most derived class has
    // to construct that base, and the name given here is the one the component gets.
    FixedTab (const juce::String& name, TaJuceTabbedButtonBar* bar, int length)
        : juce::Component ("TaJuceTabBarButton"), TaJuceTabBarButton (name, bar), m_length (length) {}
    // The bar's width argument is ignored, so layout results depend only on m_length and not on
    // font widths that differ between hosts.
    int getPreferredLength (int) override  { return m_length; }
    int m_length;
};

// Each tab made here takes the bar's length at the moment it is added. tabChanged records every
// notification as "index name", so a test can check the exact order of selections.
struct FixedBar : public TaJuceTabbedButtonBar
{
    FixedBar() : juce::Component ("TaJuceTabbedButtonBar") {}
    TaJuceTabBarButton* makeTabButton (const juce::String& name) override   { return new FixedTab (name, this, length); }
    void tabChanged (int index, const juce::String& name) override          { changes.add (juce::String (index) + " " + name); }
    int length = 80;
    juce::StringArray changes;
};

// processor is declared before editor, so it is built first and the editor receives a live
// processor. The editor is 320 wide, and the picker test expects its popup centred within that
// width.
struct TabsRig
{
    TabsRig() : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
            editor (*processor, {}, 320, 240) {}
    tatest::TestProcessorPtr processor;
    TestEditor editor;
};
} // namespace

//==============================================================================
TEST (TabBar, TabsShareTheBarByTheirLengthsScaleAndJustification)
{
    using S = TaJuceTabbedButtonBar::LayoutSettings;
    // Example with these defaults: the second case's preferred lengths 50, 30 and 40 each become
    // 50. Their 150 is centred in 300, so the tabs start at 75. The line starts one pixel in and
    // is two pixels shorter than the tabs' total, giving (1, 0, 148, 24).
    S centred;
    S atOffset;   atOffset.justification = 1; atOffset.offset = 12;
    S atStart;    atStart.justification = 2;
    // In a vertical bar the tabs run down the height. Two tabs of 30 in a height of 100 start at
    // 20, while the line keeps its horizontal form (1, 0, 58, 24).
    S vertical;   vertical.orientation = 2;
    // With a fixed length, preferred lengths such as 500 are ignored. Two tabs of 40 make 80, and
    // 80 centred in 300 starts at 110.
    S fixedLen;   fixedLen.usePreferredLength = false; fixedLen.fixedTabLength = 40;
    // The fixed total of 90, not the tabs' 100, is what gets centred: (300 - 90) / 2 = 105. The
    // line width is 88.
    S fixedTotal; fixedTotal.fixedTotal = true; fixedTotal.fixedTotalLength = 90;

    struct Case { const char* what; S settings; std::vector<int> lengths; int w, h; std::vector<juce::Rectangle<int>> tabs; juce::Rectangle<int> line; };
    const Case cases[] =
    {
        { "four of 80 in 200: scale 0.7, 56 each, from 0", centred, { 80, 80, 80, 80 }, 200, 24,
          { { 0, 0, 56, 24 }, { 56, 0, 56, 24 }, { 112, 0, 56, 24 }, { 168, 0, 56, 24 } }, { 1, 0, 318, 24 } },
        { "three of 50 in 300, centred", centred, { 50, 30, 40 }, 300, 24,
          { { 75, 0, 50, 24 }, { 125, 0, 50, 24 }, { 175, 0, 50, 24 } }, { 1, 0, 148, 24 } },
        { "at an offset", atOffset, { 50, 50 }, 300, 24, { { 12, 0, 50, 24 }, { 62, 0, 50, 24 } }, { 13, 0, 98, 24 } },
        { "at the start", atStart, { 50, 50 }, 300, 24, { { 0, 0, 50, 24 }, { 50, 0, 50, 24 } }, { 1, 0, 98, 24 } },
        { "vertical bar", vertical, { 30, 30 }, 24, 100, { { 0, 20, 24, 30 }, { 0, 50, 24, 30 } }, { 1, 0, 58, 24 } },
        { "fixed length", fixedLen, { 500, 10 }, 300, 24, { { 110, 0, 40, 24 }, { 150, 0, 40, 24 } }, { 1, 0, 78, 24 } },
        { "fixed total", fixedTotal, { 50, 50 }, 300, 24, { { 105, 0, 50, 24 }, { 155, 0, 50, 24 } }, { 1, 0, 88, 24 } },
        { "no tabs", centred, {}, 300, 24, {}, { 1, 0, -2, 24 } },
    };

    for (const auto& c : cases)
    {
        juce::Rectangle<int> line;
        // computeTabBounds is static. It returns one rectangle per tab and writes the line into
        // its out parameter, so no bar component is needed.
        EXPECT_EQ (TaJuceTabbedButtonBar::computeTabBounds (c.settings, c.lengths, c.w, c.h, line), c.tabs) << c.what;
        EXPECT_EQ (line, c.line) << c.what;
    }
}

TEST (TabBar, SelectingSetsTheTabValuesAndAnIndexBeyondSelectsNone)
{
    // Three tabs of 80 in 300 make 240, which is centred at 30. That puts the second tab at 110.
    FixedBar bar;
    bar.setBounds (0, 0, 300, 24);
    bar.addTab ("One", juce::Colours::red);
    bar.addTab ("Two", juce::Colours::green);
    bar.addTab ("Three", juce::Colours::blue);
    EXPECT_EQ (bar.getCurrentTabIndex(), 0) << "the first tab added becomes current";
    EXPECT_EQ (bar.getTabButtonAt (1)->getBounds(), juce::Rectangle<int> (110, 0, 80, 24));

    bar.selectTab (2);
    EXPECT_EQ (bar.getCurrentTabName(), "Three");
    EXPECT_EQ (bar.getTabButtonAt (2)->getValue(), 1.0f);
    EXPECT_EQ (bar.getTabButtonAt (0)->getValue(), 0.0f);
    // Selecting the tab that is already current adds no entry to changes, as the check of the
    // three recorded entries shows.
    bar.selectTab (2);   // already current: nothing

    // An index past the last tab clears the selection. The bar reports it as -1 with an empty
    // name, and every tab's value drops to 0.
    bar.selectTab (7);
    EXPECT_EQ (bar.getCurrentTabIndex(), -1);
    for (int i = 0; i < bar.getNumTabs(); ++i)
        EXPECT_EQ (bar.getTabButtonAt (i)->getValue(), 0.0f);
    EXPECT_EQ (bar.getCurrentTabName(), "");
    EXPECT_EQ (bar.changes, (juce::StringArray { "0 One", "2 Three", "-1 " }));

    EXPECT_EQ (bar.getTabColour (1), juce::Colours::green);
    // An index with no tab gives white rather than failing.
    EXPECT_EQ (bar.getTabColour (9), juce::Colours::white);
    EXPECT_EQ (bar.findTabButton (bar.getTabButtonAt (1)), 1);
    EXPECT_EQ (bar.getTabButtonAt (1)->findIndex(), 1);

    // A press on a tab selects it; its hit area leaves out the look-and-feel's space.
    auto& two = *bar.getTabButtonAt (1);
    // Clicking (40, 12), inside the second tab's area, selects it. That makes index 1 current
    // again after the earlier out-of-range selection.
    click (two, { 40, 12 });
    EXPECT_EQ (bar.getCurrentTabIndex(), 1);
    // The hit area runs from space up to, but not including, 80 - space on the 80-pixel tab.
    const int space = two.getLookAndFeel().getTabButtonSpaceAroundImage();
    EXPECT_TRUE (two.hitTest (space, 12));
    EXPECT_FALSE (two.hitTest (space - 1, 12));
    EXPECT_FALSE (two.hitTest (80 - space, 12));

    bar.removeAllTabs();
    EXPECT_EQ (bar.getNumTabs(), 0);
    EXPECT_EQ (bar.getCurrentTabIndex(), -1);
}

TEST (TabbedComponent, ShowsThePageOfTheCurrentTabAndDeletesOnlyMarkedPages)
{
    TabsRig rig;
    TaJuceTabbedComponent tabs (0);
    // With a depth of 24, an outline of 2 and an indent of 3, the page gets x = 2 + 3 = 5 and y =
    // 24 + 3 = 27. Its width is 200 - 10 = 190, and its height is 150 - 24 - 3 - 2 - 3 = 118.
    tabs.m_tabDepth = 24;
    tabs.m_outlineThickness = 2;
    tabs.m_edgeIndent = 3;
    // The container is placed in the editor before any page is added. The check on kept.m_editor
    // then shows that the page took the container's owner.
    rig.editor.addAndShowOglChild (&tabs);
    tabs.setBounds (0, 0, 200, 150);

    // kept lives on the stack and is added with the delete flag false, so the container must never
    // delete it.
    TaJuceButton kept ("Kept");
    bool deleted = false;
    // The destructor sets the caller's flag, which lets the test see when the container deletes
    // this page.
    struct Watched : TaJuceButton
    {
        explicit Watched (bool& flag) : juce::Component ("Owned"), TaJuceButton ("Owned"), m_flag (flag) {}
        ~Watched() override { m_flag = true; }
        bool& m_flag;
    };
    // The raw pointer's ownership passes to the container through the true flag below. The pointer
    // must not be used after removeAllTabs.
    auto* owned = new Watched (deleted);

    tabs.addTab ("Kept", juce::Colours::red, &kept, false);
    tabs.addTab ("Owned", juce::Colours::blue, owned, true);
    EXPECT_EQ (tabs.getShownPage(), &kept);
    EXPECT_EQ (kept.m_editor.get(), &rig.editor) << "a page takes the container's owner";
    EXPECT_EQ (tabs.getTabbedButtonBar().getBounds(), juce::Rectangle<int> (0, 0, 200, 24));
    EXPECT_EQ (kept.getBounds(), juce::Rectangle<int> (5, 27, 190, 118)) << "less the outline (none at the bar) and the indent";

    // Switching tabs hides the old page and also detaches it from the container.
    tabs.getTabbedButtonBar().selectTab (1);
    EXPECT_EQ (tabs.getShownPage(), owned);
    EXPECT_FALSE (kept.isVisible());
    EXPECT_EQ (kept.getParentComponent(), nullptr);
    EXPECT_TRUE (owned->isVisible());

    tabs.removeAllTabs();
    // removeAllTabs deleted the page marked true.
    EXPECT_TRUE (deleted);
    EXPECT_EQ (tabs.getShownPage(), nullptr);
    EXPECT_EQ (tabs.getTabbedButtonBar().getNumTabs(), 0);
    kept.setName ("still here");   // a page not marked survives
    // The container is removed from the editor before it goes out of scope.
    rig.editor.removeOglChild (&tabs);
}

//==============================================================================
TEST (ColourPicker, PaletteColoursOfValuesAndTheIndicesPastThePalette)
{
    // A value maps to palette index value × 1000, with hue = index mod 36 and row = index / 36.
    // For example, 0.611 gives 611 = 35 + 36 × 16. Index 612 is past the 36 × 17 entries.
    struct Case { float value; juce::Colour colour; };
    const Case cases[] =
    {
        { 0.0f,   getPaletteStepColour (0, 0) },
        { 0.075f, getPaletteStepColour (3, 2) },    // index 75 = hue 3 + 36 x 2
        { 0.035f, getPaletteStepColour (35, 0) },   // the grey column
        { 0.611f, getPaletteStepColour (35, 16) },  // the last entry
        { 0.612f, juce::Colours::transparentBlack },  // past the 612 entries: nothing is drawn
        { 1.0f,   juce::Colours::transparentBlack },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ta::colourPickerValueColour (c.value), c.colour) << c.value;
    // 0.3 gives index 300 = 12 + 36 × 8, which is inside the palette, so the colour is opaque.
    EXPECT_TRUE (ta::colourPickerValueColour (0.3f).isOpaque());

    // Palette bands of the filter style buttons blend neighbouring steps of scale 7.
    const auto bands = ta::computeFilterStyleBands (3, 20, 4);   // along the width, 5 pixels wide
    ASSERT_EQ (bands.size(), 4u);
    EXPECT_EQ (bands[0].first, juce::Rectangle<int> (19, 0, 1, 4)) << "band 0 starts at the far end, clipped";
    EXPECT_EQ (bands[1].first, juce::Rectangle<int> (14, 0, 5, 4));
    EXPECT_EQ (bands[1].second, getPaletteColour (5.0f / 20.0f, 7));
    EXPECT_EQ (bands[2].second, getPaletteStepColour (17, 7).interpolatedWith (getPaletteStepColour (18, 7), 0.5f));

    // Style 6 stacks bands of 3 pixels down the height of 6, which gives two bands. The second
    // band is white at brightness 0.5.
    const auto brightness = ta::computeFilterStyleBands (6, 10, 6);   // 3 pixels high
    ASSERT_EQ (brightness.size(), 2u);
    EXPECT_EQ (brightness[1].first, juce::Rectangle<int> (0, 3, 10, 3));
    EXPECT_EQ (brightness[1].second, juce::Colours::white.withBrightness (0.5f));
    // Style 9 and a zero width both give no bands.
    EXPECT_TRUE (ta::computeFilterStyleBands (9, 10, 6).empty());
    EXPECT_TRUE (ta::computeFilterStyleBands (1, 0, 6).empty());
}

TEST (ColourPicker, GridTablesLayoutAndTheCellsOfPoints)
{
    // Four pixels come off each dimension. That leaves 216 / 36 = 6 per column and (200 - 4) / 17
    // = 11 per row.
    TaJuceColourGridFilter full (36, 17);
    full.layout (0, 220, 200);
    EXPECT_EQ (full.m_sideOffset, 0);
    EXPECT_EQ (full.m_cellWidth, 6);
    EXPECT_EQ (full.m_cellHeight, 11);

    TaJuceColourGridFilter twelve (12, 4);
    // Twelve columns take every third hue, and the grey hue 35 is used for the last column. Four
    // rows take every fourth row value.
    EXPECT_EQ (twelve.getHueTable(), (std::vector<int> { 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 35 }));
    EXPECT_EQ (twelve.getRowTable(), (std::vector<int> { 0, 4, 8, 12 }));
    twelve.layout (15, 150, 100);
    EXPECT_EQ (twelve.m_sideOffset, 0) << "146 mod 36 = 2 is not above the margin";
    EXPECT_EQ (twelve.m_cellWidth, 12);
    EXPECT_EQ (twelve.m_cellHeight, 20) << "(100 - 4 - 15 reserved) / 4";

    // Points are measured from a 2-pixel margin, with cells 12 wide and 20 high. The point (15,
    // 23) lands in column 1 (hue 3) and row 1 (value 4), giving 3 + 36 × 4.
    struct Hit { int x, y, index; };
    const Hit hits[] =
    {
        { 1, 5, 0 },                       // the margin left of the first cell: column 0 (truncation)
        { 2 + 12 + 1, 2 + 20 + 1, 3 + 36 * 4 },
        { 2 + 12 * 11 + 1, 2 + 20 * 3 + 1, 35 + 36 * 12 },
        { 2 + 12 * 12 + 1, 10, -1 },       // right of the last column
        { 10, 2 + 20 * 4, -1 },            // below the last row
    };
    for (const auto& h : hits)
        EXPECT_EQ (twelve.indexAt ({ h.x, h.y }), h.index) << h.x << "," << h.y;

    // Value 0.075 (hue 3, row 2) marks column 1 (hue 3) and row 1 (the first row value >= 2).
    const auto d = twelve.computeDrawing (-10, -10, 0.075f);
    ASSERT_EQ (d.selectedOutlines.size(), 2u);
    EXPECT_EQ (d.selectedOutlines[0], juce::Rectangle<int> (2 + 12 + 1, 2 + 20 + 1, 12, 20));
    EXPECT_TRUE (d.hoverOutlines.empty());
    // There are 12 × 4 cells in row order, so entry 13 is row 1, column 1. Its fill is inset one
    // pixel on every side of its cell.
    EXPECT_EQ (d.cells.size(), 48u);
    EXPECT_EQ (d.cells[13].first, juce::Rectangle<int> (2 + 12 + 2, 2 + 20 + 2, 10, 18));
    EXPECT_EQ (d.cells[13].second, getPaletteStepColour (3, 4));
    // Here the mouse inside the grid yields two hover outlines, while the out-of-range value
    // selects nothing.
    EXPECT_EQ (twelve.computeDrawing (20, 30, 5.0f).hoverOutlines.size(), 2u) << "a value outside 0..1 marks no cell";

    // Grids without columns or rows have no cells: nothing drawn, nothing hit, no division.
    for (auto size : { std::make_pair (0, 4), std::make_pair (12, 0), std::make_pair (-3, -3) })
    {
        TaJuceColourGridFilter empty (size.first, size.second);
        empty.layout (0, 220, 200);
        EXPECT_EQ (empty.indexAt ({ 10, 10 }), -1);
        EXPECT_TRUE (empty.computeDrawing (10, 10, 0.5f).cells.empty());
    }
    TaJuceColourGridFilter tiny (36, 17);
    // Three pixels minus the four-pixel margin leaves cells with no size.
    tiny.layout (0, 3, 3);
    EXPECT_EQ (tiny.indexAt ({ 1, 1 }), -1) << "cells without size are never hit";
}

TEST (ColourPicker, AClickOnACellSetsTheParameterAndTheTriggerCloses)
{
    TabsRig rig;
    TaJuceColourPickerTriggerButton trigger (TestParam::LevelA, 12, 4);
    trigger.setBounds (10, 10, 30, 20);
    rig.editor.addAndShowOglChild (&trigger);
    // With the editor 320 wide, this placement centres the 150 by 100 popup at x = 85, y = 40.
    trigger.setPopupPlacement (2, 0, 40, 150, 100);

    click (trigger, { 5, 5 });
    ASSERT_TRUE (trigger.isPickerShown());
    auto* picker = trigger.getPicker();
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (picker->getBounds(), juce::Rectangle<int> (320 / 2 - 75, 40, 150, 100));
    EXPECT_TRUE (trigger.m_background.isVisible());
    // The close button sits in the popup's lower right: x = 85 + 150 - 55 and y = 40 + 100 - 20,
    // sized 50 by 20.
    EXPECT_EQ (trigger.m_popupCloseButton.getBounds(), juce::Rectangle<int> (85 + 150 - 55, 40 + 100 - 20, 50, 20));

    // The grid is laid out here so that its cell sizes and side offset are set before they are
    // read.
    picker->layoutGrid();
    const int cellWidth = picker->m_grid.m_cellWidth, cellHeight = picker->m_grid.m_cellHeight;
    // The point is one pixel inside column 1 (hue 3) and row 2 (row value 8) of the 12-by-4 grid.
    const juce::Point<float> cell ((float) (2 + picker->m_grid.m_sideOffset + cellWidth + 1), (float) (2 + 2 * cellHeight + 1));
    click (*picker, cell);
    // Index 3 + 36 × 8 = 291 is stored as 291 / 1000. The same click closes the popup and stores
    // the chosen colour in the trigger's first state colour.
    EXPECT_FLOAT_EQ (rig.processor->getParamRecord (TestParam::LevelA).value, (3 + 36 * 8) / 1000.0f) << "hue 3, row value 8";
    EXPECT_FALSE (trigger.isPickerShown());
    EXPECT_FALSE (picker->isVisible());
    EXPECT_FALSE (trigger.m_background.isVisible());
    EXPECT_EQ (trigger.m_stateColours[0].load(), getPaletteStepColour (3, 8));
}

//==============================================================================
TEST (CornerImages, OutlinesOfRoundAndFlatCorners)
{
    // A radius of 0 returns an invalid image instead of drawing.
    EXPECT_FALSE (TaJuceCornerImageCache::getOutlineImage (0, 0).isValid()) << "a radius of 0 draws nothing";

    // The image is twice the radius on each side.
    const auto round = TaJuceCornerImageCache::getOutlineImage (8, 0);
    ASSERT_EQ (round.getWidth(), 16);
    EXPECT_EQ (round.getPixelAt (0, 0).getAlpha(), 0) << "outside the ellipse";
    EXPECT_EQ (round.getPixelAt (8, 8).getAlpha(), 0) << "an outline, not a fill";
    EXPECT_GT (round.getPixelAt (8, 0).getAlpha(), 100);

    using namespace TaJuceCornerImageCache;
    // flatLeft squares off the left quadrants, so their outer corners are fully white. The right
    // quadrants stay round.
    const auto flat = getOutlineImage (8, flatLeft);
    EXPECT_EQ (flat.getPixelAt (0, 0), juce::Colours::white) << "the flat quadrants have square edges";
    EXPECT_EQ (flat.getPixelAt (0, 15), juce::Colours::white);
    EXPECT_EQ (flat.getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_EQ (flat.getPixelAt (15, 15).getAlpha(), 0) << "the right side stays round";

    // juce::Image equality compares the shared image data, so a true result means the cache
    // returned the same image rather than a new one.
    EXPECT_TRUE (getOutlineImage (8, flatLeft) == flat) << "cached";
    EXPECT_EQ (getNumImagesInRow (flatLeft, true), 1);
}
