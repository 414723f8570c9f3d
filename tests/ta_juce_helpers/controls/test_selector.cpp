// The selector without a display: value encodings, placing and using its list, drag mode.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

using namespace ctltest;

namespace
{
// Builds a real test processor and its editor so the selector sits on an OpenGL surface and can
// open its list there; the listener records each gesture event for the tests to compare.
struct SelectorRig
{
    SelectorRig()
        : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
          editor (*processor)
    {
        selector.setBounds (20, 30, 80, 16);
        editor.addAndShowOglChild (&selector);
        selector.addListener (&listener);
    }

    ~SelectorRig()
    {
        // The listener is declared last and so is destroyed first; removing it here, before any
        // member goes, keeps the selector from holding a pointer to a destroyed listener.
        selector.removeListener (&listener);
    }

    /** A press on row 'row' of the open list. */
    void chooseRow (int row)
    {
        auto& list = selector.m_Popup;
        // Presses one pixel below the top of the row, 5 px in: with rows 17 px high, row 2 is
        // pressed at y 35.
        const juce::Point<float> p (5.0f, (float) (row * list.m_itemHeight.load() + 1));
        list.mouseDown (mouseAt (list, p, {}, p));
        list.mouseUp (mouseAt (list, p, {}, p));
    }

    tatest::TestProcessorPtr processor;
    TestEditor editor;
    TaJuceSelectorControl selector;   // destroyed before the editor
    RecordingListener listener;
};
}

TEST (SelectorEncoding, ItemsStandForGridIndexesTable)
{
    struct Case { const char* what; juce::StringArray items; int firstValue; juce::Array<int> itemValues; float value; int selected; const char* shown; };
    // Read with the first and third rows: 0.0014 with a first value of 0 selects row 1, so plain
    // items step by 0.001 from the first value. A value below the first value (0.004 against 5)
    // selects nothing. With a value list, 0.02 matches 20 exactly, but 0.015 matches neither 10
    // nor 20. With no row selected, only the prefix is shown.
    const Case cases[] = {
        { "first value 0",        { "Detect", "Off", "On" }, 0, {},         0.0014f, 1,  "Off" },
        { "first value 5",        { "A", "B", "C" },         5, {},         0.004f,  -1, "" },
        { "first value 5, on",    { "A", "B", "C" },         5, {},         0.006f,  1,  "B" },
        { "value list",           { "Ten", "Twenty" },       0, { 10, 20 }, 0.02f,   1,  "Twenty" },
        { "value list, between",  { "Ten", "Twenty" },       0, { 10, 20 }, 0.015f,  -1, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceSelectorControl selector;
        selector.setItems (c.items, c.firstValue);
        selector.setItemValues (c.itemValues);
        selector.setPrefix ("Grp: ");
        selector.setValue (c.value, false);
        EXPECT_EQ (selector.getSelectedIndex(), c.selected);
        EXPECT_EQ (selector.getDisplayText(), "Grp: " + juce::String (c.shown));
    }

    TaJuceSelectorControl custom;
    custom.setItems ({ "A", "B" }, 0);
    // Custom text replaces the whole display text and leaves no row selected.
    custom.setCustomText (true, "Mixed");
    EXPECT_EQ (custom.getSelectedIndex(), -1);
    EXPECT_EQ (custom.getDisplayText(), "Mixed");
}

TEST (SelectorList, PlacedUnderTheSelectorOrEndingAtItsBottomEdge)
{
    struct Case { juce::Rectangle<int> selector; int items, rowHeight, surfaceHeight; juce::Rectangle<int> list; };
    // First row: the list goes straight under the selector, at 30 + 16 = 46, and is 3 × 14 high.
    // Second row: 280 px do not fit below, so the list ends at the selector's bottom edge, 120,
    // and starts at 120 − 280 = −160. Third and fourth rows: on a 160 px surface the list may end
    // at 150; 120 + 32 = 152 does not fit, so that list starts at 88.
    const Case cases[] = {
        { { 20, 30, 80, 16 },  3,  14, 160, { 20, 46, 80, 42 } },
        { { 20, 100, 80, 20 }, 20, 14, 160, { 20, -160, 80, 280 } },   // bottom edge on the selector's
        { { 20, 100, 80, 20 }, 2,  15, 160, { 20, 120, 80, 30 } },     // 150 is exactly the limit
        { { 20, 100, 80, 20 }, 2,  16, 160, { 20, 88, 80, 32 } },
        { { 0, 0, 10, 10 },    0,  14, 160, { 0, 10, 10, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceSelectorControl::placeList (c.selector, c.items, c.rowHeight, c.surfaceHeight), c.list)
            << c.selector.toString() << " " << c.items;
}

TEST (SelectorList, AChoiceSetsTheValueAndClosesTheListInOneGesture)
{
    SelectorRig rig;
    rig.selector.setItems ({ "Detect", "Off", "On" }, 0);
    click (rig.selector);

    EXPECT_TRUE (rig.selector.isPopupOpen());
    EXPECT_TRUE (rig.selector.m_Popup.isVisible());
    EXPECT_TRUE (rig.selector.m_btnPopupBackground.isVisible());
    EXPECT_EQ (rig.selector.m_Popup.getParentComponent(), rig.editor.getOglComponent());
    EXPECT_EQ (rig.selector.m_btnPopupBackground.getBounds(), rig.editor.getOglComponent()->getLocalBounds());
    ASSERT_NE (rig.selector.getFont(), nullptr);   // the surface's 14 px font (15 px high)
    // Each row is the font's 15 px plus 2, so the list is 51 px high, placed under the selector's
    // bottom edge at 46.
    EXPECT_EQ (rig.selector.m_Popup.getBounds(), juce::Rectangle<int> (20, 46, 80, 3 * (15 + 2)));
    EXPECT_EQ (rig.editor.getOglComponent()->getIndexOfChildComponent (&rig.selector.m_Popup),
               rig.editor.getOglComponent()->getNumChildComponents() - 1);   // on top

    // Row 2 with a first value of 0 is 0.002. Setting the value and closing the list must come as
    // one start/value/end gesture.
    rig.chooseRow (2);
    EXPECT_FLOAT_EQ (rig.selector.getValue(), 0.002f);
    EXPECT_FALSE (rig.selector.isPopupOpen());
    EXPECT_FALSE (rig.selector.m_Popup.isVisible());
    EXPECT_FALSE (rig.selector.m_btnPopupBackground.isVisible());
    EXPECT_EQ (rig.listener.events, (std::vector<std::string> { "start", "value 0.0020", "end" }));
}

TEST (SelectorList, ClickingOutsideClosesWithoutAChangeAndDisabledRowsCannotBeChosen)
{
    SelectorRig rig;
    rig.selector.setItems ({ "A", "B", "C" }, 0);
    rig.selector.setItemDisabled (1, true);

    click (rig.selector);
    // A press on a disabled row neither sets a value nor closes the list.
    rig.chooseRow (1);
    EXPECT_TRUE (rig.selector.isPopupOpen());
    EXPECT_FLOAT_EQ (rig.selector.getValue(), 0.0f);

    // The background button that covers the surface catches the outside click: the list closes,
    // and the gesture ends with no value event.
    click (rig.selector.m_btnPopupBackground);
    EXPECT_FALSE (rig.selector.isPopupOpen());
    EXPECT_FLOAT_EQ (rig.selector.getValue(), 0.0f);
    EXPECT_EQ (rig.listener.events, (std::vector<std::string> { "start", "end" }));

    click (rig.selector);   // opens again, with the list's choice reset
    EXPECT_FLOAT_EQ (rig.selector.m_Popup.getValue(), 0.0f);
    rig.chooseRow (2);
    EXPECT_FLOAT_EQ (rig.selector.getValue(), 0.002f);
}

TEST (SelectorDragMode, DraggingStepsThroughTheItemsAndAClickOpensTheList)
{
    struct Case { int dy; int selected; };
    // The drag starts from row 3. Dragging up raises the row: 25 px up gives two rows, 10 px up
    // gives one, and 9 px down moves nothing. Long drags stop at the first and the last row.
    const Case cases[] = { { -25, 5 }, { -10, 4 }, { 9, 3 }, { 200, 0 }, { -500, 9 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dy);
        SelectorRig rig;
        rig.selector.setItems ({ "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" }, 0);
        rig.selector.m_dragMode = true;
        rig.selector.setValue (0.003f, false);

        const juce::Point<float> from (10, 8), to (10, 8.0f + (float) c.dy);
        rig.selector.mouseDown (mouseAt (rig.selector, from, {}, from));
        rig.selector.mouseDrag (mouseAt (rig.selector, to, {}, from, 1, true));
        rig.selector.mouseUp (mouseAt (rig.selector, to, {}, from, 1, true));
        EXPECT_EQ (rig.selector.getSelectedIndex(), c.selected);
        EXPECT_FALSE (rig.selector.isPopupOpen());
    }

    SelectorRig rig;
    rig.selector.setItems ({ "A", "B" }, 0);
    rig.selector.m_dragMode = true;
    // In drag mode, a press and release with no movement still opens the list.
    click (rig.selector);
    EXPECT_TRUE (rig.selector.isPopupOpen());
}

TEST (SelectorItems, SameItemsKeepTheirFlagsNewItemsResetThem)
{
    TaJuceSelectorControl selector;
    selector.setItems ({ "A", "B" }, 0);
    selector.setItemColour (1, juce::Colours::red);
    selector.setItemDisabled (0, true);

    // The same texts keep each row's colour and disabled flag, but the first value is still
    // replaced.
    selector.setItems ({ "A", "B" }, 3);
    EXPECT_EQ (selector.getItemColour (1), juce::Colours::red);
    EXPECT_TRUE (selector.isItemDisabled (0));
    EXPECT_EQ (selector.m_firstValue, 3);   // taken in any case

    // Any changed text, even in case only, puts the flags back to their defaults: white, enabled
    // and dimmable.
    selector.setItems ({ "A", "b" }, 3);    // case counts
    EXPECT_EQ (selector.getItemColour (1), juce::Colours::white);
    EXPECT_FALSE (selector.isItemDisabled (0));
    EXPECT_TRUE (selector.isItemDimmable (1));
}

TEST (SelectorItems, RowHeightFromTheFontOrSet)
{
    TaJuceSelectorControl selector;
    // With no font, the row is only its 2 px of padding.
    EXPECT_EQ (selector.getRowHeight(), 2);   // no font: nothing to write
    TaJuceOglFont font;
    font.load ("FONT_FontText11_png", &fontMetrics11, nullptr);
    selector.setFont (&font);
    EXPECT_EQ (selector.getRowHeight(), font.getHeight() + 2);
    // A set item height overrides the height taken from the font.
    selector.m_itemHeight = 20;
    EXPECT_EQ (selector.getRowHeight(), 20);
    // The font was declared after the selector and is destroyed before it, so it is cleared here
    // so that the selector does not point at a destroyed font.
    selector.setFont (nullptr);
}
