// The further controls in an editor on the desktop, driven by a user's mouse through the
// window's peer and read back as pixels: a tab switch, a peak read-out reset by a click, a
// colour chosen from the picker's grid, a grid boundary dragged and stored in its parameter,
// the corner grip resizing a component, and the resizing band resizing the editor.
#include "ControlsDisplaySupport.h"

#include "ta_juce_helpers/analysis/base/TaJucePalette.h"
#include "ta_juce_helpers/controls/debug/TaJuceTestControl.h"
#include "ta_juce_helpers/controls/indicators/TaJuceIndicatorLamp.h"
#include "ta_juce_helpers/controls/indicators/TaJuceLevelBar.h"
#include "ta_juce_helpers/controls/indicators/TaJuceNotificationLabel.h"
#include "ta_juce_helpers/controls/layout/TaJuceAligningContainer.h"
#include "ta_juce_helpers/controls/layout/TaJuceConnectionLines.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourPickerTriggerButton.h"
#include "ta_juce_helpers/controls/points/TaJuceMultiPointControl.h"
#include "ta_juce_helpers/controls/points/TaJucePointCurveDisplay.h"
#include "ta_juce_helpers/controls/readouts/TaJuceReadout.h"
#include "ta_juce_helpers/controls/slider/TaJuceSlider.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserTriggerButton.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetFileBrowser.h"
#include "ta_juce_helpers/controls/readouts/TaJucePeakReadout.h"
#include "ta_juce_helpers/controls/resize/TaJuceOglGridResizer.h"
#include "ta_juce_helpers/controls/resize/TaJuceResizingBand.h"
#include "ta_juce_helpers/controls/resize/TaJuceResizingBandUser.h"
#include "ta_juce_helpers/controls/tabs/TaJuceTabBarButton.h"
#include "ta_juce_helpers/controls/tabs/TaJuceTabbedComponent.h"
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"
#include "ta_juce_helpers/opengl/grid/TaJuceResizableCornerComponent.h"

#include <thread>

using namespace ctltest;
using namespace juce::gl;

namespace
{
// Gives a button a solid state colour and returns its address, so a page, cell or box can be
// coloured and handed to addTab, setCellComponent or addAndShowOglChild in a single expression.
TaJuceButton* filled (TaJuceButton& button, juce::uint32 argb)
{
    button.setStateColour (juce::Colour (argb), 4);
    return &button;
}

/** An editor of 400 x 300 with the further controls:
    - tabs (10, 10, 180, 110): tab bar 24 high, a red page and a blue page;
    - a peak read-out (200, 10, 60, 20) of one source holding its peak for ever;
    - a colour picker trigger (270, 10, 30, 20) for LevelA, 12 hues x 4 rows, its panel centred;
    - a preset browser trigger (310, 10, 20, 20);
    - an OpenGL grid (10, 130, 180, 150): green row, resizer row (6 px, LevelB, proportional),
      yellow row;
    - a magenta box (200, 130, 80, 60) with a corner grip (264, 174, 16, 16);
    - the resizing grip (384, 284, 16, 16) for the editor, storing its size in SwitchA and
      SwitchB (spans 1001), and a cyan marker 20 px from the bottom right corner. */
class FurtherEditor : public TaJuceEditorBase
{
public:
    // The whole layout is built inside constructLikeAProduct by calling buildLayout from the
    // lambda, rather than by building the children here directly.
    explicit FurtherEditor (TestProcessor& processor)
        : TaJuceEditorBase (processor)
    {
        constructLikeAProduct (*this, [this] { buildLayout(); });
    }

    // closeEditor runs in the destructor body, while every member control still exists, because
    // members are destroyed only after this body returns.
    ~FurtherEditor() override
    {
        closeEditor();
    }

    void applyDefaultSize() override   { setSize (400, 300); }

    // The grid gets its children and row specs only after it has been added. The last step places
    // the corner parts from the editor's current size.
    void buildLayout() override
    {
        // The drawn tree is built under the render lock, so a grid's lock comes after it, as in
        // frames.
        const juce::ScopedLock renderLock (m_oglComponent.m_renderLock);
        // A tab depth of 24 leaves the pages 86 px below the bar: 110 - 24. The point (100, 80)
        // that the tab tests sample therefore lies on the shown page.
        tabs.m_tabDepth = 24;
        tabs.setBounds (10, 10, 180, 110);
        addAndShowOglChild (&tabs);
        tabs.addTab ("Red", juce::Colours::red, filled (redPage, 0xffd00000), false);
        tabs.addTab ("Blue", juce::Colours::blue, filled (bluePage, 0xff0000d0), false);

        // Resetting the peak and then offering 0.5 means the read-out opens with a peak of 0.5.
        // The peak test reads that as red at (202, 12) before its click.
        source.configure (0.0f, 1.0f, -1.0f);
        source.resetPeak();
        source.offer (0.5f);
        peak.setBounds (200, 10, 60, 20);
        peak.addSource (&source);
        addAndShowOglChild (&peak);

        picker.setBounds (270, 10, 30, 20);
        addAndShowOglChild (&picker);
        picker.setPopupPlacement (2, 0, 40, 150, 100);

        presets.setBounds (310, 10, 20, 20);
        addAndShowOglChild (&presets);

        grid.setBounds (10, 130, 180, 150);
        addAndShowOglChild (&grid);
        grid.setNumRows (3);
        grid.setNumColumns (1);
        // Row 1 is fixed at 6 px, so the other two rows share what is left: (150 - 6) / 2 = 72
        // each. The resizer row then spans 202 to 208, and its centre sits at 205, as the boundary
        // test asserts.
        grid.getRowSpec (1)->fixed = true;
        grid.getRowSpec (1)->size = 6;
        // In proportional mode the stored value is the first row's size over the grid's height.
        // After the drag test that is 92 / 150.
        resizer.m_proportional = true;
        resizer.attachToParameter (TestParam::LevelB, this);
        grid.setCellComponent (0, 0, filled (green, 0xff00d000));
        grid.setCellComponent (0, 1, &resizer);
        grid.setCellComponent (0, 2, filled (yellow, 0xffd0d000));
        grid.setAutoLayout (true);

        box.setBounds (200, 130, 80, 60);
        addAndShowOglChild (filled (box, 0xffd000d0));
        // The grip fills the box's bottom-right 16 px: 200 + 80 - 16 = 264 and 130 + 60 - 16 =
        // 174.
        corner.setBounds (264, 174, 16, 16);
        addAndShowOglChild (&corner);

        // The editor can be dragged to any size from 200 x 150 up to 800 x 600.
        grip.setSizeLimits (200, 150, 800, 600);
        // As the band test checks, a width of 455 is stored in SwitchA as 0.455, and a height of
        // 335 in SwitchB as 0.335.
        grip.setSizeParameters (TestParam::SwitchA, TestParam::SwitchB, 1001, 1001);
        addAndShowOglChild (&grip);
        addAndShowOglChild (filled (marker, 0xff00d0d0));
        // Places the grip and marker now that both exist. Each later size change places them again
        // through resized.
        placeCornerParts();
    }

    void resized() override
    {
        TaJuceEditorBase::resized();
        placeCornerParts();
    }

    // Each frame starts from opaque black, which is why the tests read 0xff000000 wherever no
    // control is drawn.
    void renderUnderlay() override
    {
        TaOglGL::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        TaOglGL::glClear (GL_COLOR_BUFFER_BIT);
    }

    // The tests reach these members directly. The stress test's feeder thread writes to source
    // while frames draw the peak read-out.
    TaJuceTabbedComponent tabs { 0 };
    TaJuceButton redPage { "Red" }, bluePage { "Blue" };
    TaJucePeakLevelSource source;
    TaJucePeakReadout peak { "Peak" };
    TaJuceColourPickerTriggerButton picker { TestParam::LevelA, 12, 4 };
    TaJucePresetBrowserTriggerButton presets;
    TaJuceOglGridComponent grid;
    TaJuceButton green { "Green" }, yellow { "Yellow" };
    TaJuceOglGridResizer resizer { 0 };
    TaJuceButton box { "Box" };
    // The corner grip is given the box, and dragging the grip changes the box's bounds.
    TaJuceResizableCornerComponent corner { &box };
    TaJuceResizingBand band;
    // The grip shows the band while it is dragged and resizes this editor when the drag is
    // released.
    TaJuceResizingBandUser grip { &band, this };
    TaJuceButton marker { "Marker" };

private:
    // Takes the same render lock as buildLayout. With 400 x 300 the grip lands at (384, 284) and
    // the marker covers 360 to 380 across and 260 to 280 down. With 455 x 335 the marker moves to
    // 415 to 435 and 295 to 315, which the band test samples at (425, 305).
    void placeCornerParts()
    {
        const juce::ScopedLock lock (m_oglComponent.m_renderLock);
        grip.setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
        marker.setBounds (getWidth() - 40, getHeight() - 40, 20, 20);
    }
};

// Builds the processor, the editor and a frame probe on the editor's OpenGL component in that
// order. It shows the editor, attaches a PeerUser to its peer and waits for three frames before a
// test starts.
struct ShownFurther
{
    ShownFurther()
        : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
          editor (std::make_unique<FurtherEditor> (*processor)),
          probe (std::make_unique<FrameProbe> (*editor->getOglComponent()))
    {
        showOnDesktop (*editor);
        user = std::make_unique<PeerUser> (*editor);
        EXPECT_TRUE (probe->waitForFrames (3));
    }

    // Clears any modifier keys a test left set, so they don't reach later tests. The user and the
    // probe go before the editor they refer to, and the processor outlives the editor.
    ~ShownFurther()
    {
        juce::ModifierKeys::currentModifiers = {};
        user.reset();
        probe.reset();
        editor.reset();
    }

    float value (int index) const     { return processor->getParamRecord (index).value; }
    // Returns a component's centre in the editor's coordinates, the space in which every point
    // given to the PeerUser here is expressed.
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    tatest::TestProcessorPtr processor;
    std::unique_ptr<FurtherEditor> editor;
    std::unique_ptr<FrameProbe> probe;
    std::unique_ptr<PeerUser> user;
};
} // namespace

//==============================================================================
TEST (DisplayFurther, AClickOnATabShowsItsPage)
{
    ShownFurther shown;
    // The first page is red, so (100, 80) on the page area starts red and turns blue after a click
    // on the second tab.
    auto image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 100, 80, 0xffd00000));
    const auto bar = shown.editor->tabs.getTabbedButtonBar().getBarLine();
    EXPECT_GT (bar.getWidth(), 0);

    shown.user->click (shown.centreOf (*shown.editor->tabs.getTabbedButtonBar().getTabButtonAt (1)));
    EXPECT_EQ (shown.editor->tabs.getCurrentTabIndex(), 1);
    image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 100, 80, 0xff0000d0));
    // Switching pages must not leave an OpenGL error behind in any frame the probe saw.
    EXPECT_EQ (shown.probe->getFirstError(), (GLenum) GL_NO_ERROR);
}

TEST (DisplayFurther, AClickOnThePeakReadoutResetsItsHold)
{
    ShownFurther shown;
    auto image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 202, 12, 0xffff0000)) << "a peak of 0.5: red";

    // (230, 20) is the centre of the read-out at (200, 10, 60, 20).
    shown.user->click ({ 230, 20 });
    image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 202, 12, 0xff000000)) << "reset: black";
    // A reset drops the held peak to -1000, and the read-out's corner draws black.
    EXPECT_FLOAT_EQ (shown.editor->source.readPeak(), -1000.0f);
}

TEST (DisplayFurther, AColourChosenFromThePickersGridIsStoredAndShown)
{
    ShownFurther shown;
    auto image = shown.probe->capture();
    // LevelA starts at 0, so the trigger's centre (285, 20) shows palette step (0, 0), within a
    // tolerance of 2.
    EXPECT_TRUE (pixelIs (image, 285, 20, getPaletteStepColour (0, 0).getARGB(), 2));

    shown.user->click ({ 285, 20 });
    auto* picker = shown.editor->picker.getPicker();
    ASSERT_NE (picker, nullptr);
    ASSERT_TRUE (picker->isVisible());
    image = shown.probe->capture (4);   // after the first frame's one-off reserve is gone

    // The cell of hue 9 (column 3), row value 8 (row 2), as the last frame laid it out.
    juce::Rectangle<int> cell;
    {
        // The grid's margins and cell sizes are read under the picker's paint lock, so they come
        // from a single layout.
        const juce::ScopedLock lock (picker->m_paintLock);
        const auto& g = picker->m_grid;
        cell = { picker->getX() + g.m_sideMargin + g.m_sideOffset + 3 * g.m_cellWidth + 2,
                 picker->getY() + g.m_topMargin + 2 * g.m_cellHeight + 2, g.m_cellWidth - 2, g.m_cellHeight - 2 };
    }
    const auto colour = getPaletteStepColour (9, 8);
    EXPECT_TRUE (pixelIs (image, cell.getCentreX(), cell.getCentreY(), colour.getARGB(), 2));

    shown.user->click (cell.getCentre().toFloat());
    // Hue 9 at row value 8 stores (9 + 36 * 8) / 1000 = 297 / 1000 = 0.297.
    EXPECT_FLOAT_EQ (shown.value (TestParam::LevelA), (9 + 36 * 8) / 1000.0f);
    EXPECT_FALSE (picker->isVisible());
    image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 285, 20, colour.getARGB(), 2)) << "the trigger shows the chosen colour";
    // With the panel gone, the red page under it shows again at (100, 80).
    EXPECT_TRUE (pixelIs (image, 100, 80, 0xffd00000)) << "the panel's shade is gone";
}

TEST (DisplayFurther, AGridBoundaryDraggedIsStoredInItsParameter)
{
    ShownFurther shown;
    auto& resizer = shown.editor->resizer;
    const auto start = shown.centreOf (resizer);
    // With rows of 72, 6 and 72, the yellow row starts at 130 + 78 = 208, so (100, 215) is yellow
    // before the drag.
    ASSERT_EQ (juce::roundToInt (start.y), 130 + 72 + 3);   // rows of 72, 6 and 72
    auto image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 100, 215, 0xffd0d000));

    shown.user->press (start);
    // Four 5 px steps move the boundary 20 px down, growing row 0 from 72 to 92.
    for (int step = 1; step <= 4; ++step)
        shown.user->dragTo (start.translated (0.0f, 5.0f * (float) step));
    shown.user->release (start.translated (0.0f, 20.0f));

    EXPECT_EQ (shown.editor->grid.getRowSize (0), 92);
    EXPECT_FLOAT_EQ (shown.value (TestParam::LevelB), 92.0f / 150.0f);
    image = shown.probe->capture();
    // Green now covers 130 to 222, and yellow starts at 228, which is why 240 is yellow.
    EXPECT_TRUE (pixelIs (image, 100, 215, 0xff00d000)) << "the green row reaches further down";
    EXPECT_TRUE (pixelIs (image, 100, 240, 0xffd0d000));
}

TEST (DisplayFurther, TheCornerGripResizesItsComponent)
{
    ShownFurther shown;
    auto image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 300, 210, 0xff000000));

    // (277, 187) is inside the grip at (264, 174, 16, 16). A drag of +40 and +30 grows the box
    // from 80 x 60 to 120 x 90.
    shown.user->press ({ 277, 187 });
    shown.user->dragTo ({ 317, 217 });
    shown.user->release ({ 317, 217 });
    EXPECT_EQ (shown.editor->box.getBounds(), juce::Rectangle<int> (200, 130, 120, 90));

    image = shown.probe->capture();
    // The box now reaches x 320 and y 220, so (300, 210) is magenta and (321, 210), just past its
    // right edge, stays black.
    EXPECT_TRUE (pixelIs (image, 300, 210, 0xffd000d0));
    EXPECT_TRUE (pixelIs (image, 321, 210, 0xff000000));
}

TEST (DisplayFurther, TheBandShowsTheNewSizeAndTheGripResizesTheEditor)
{
    ShownFurther shown;
    auto& editor = *shown.editor;
    auto image = shown.probe->capture();
    EXPECT_TRUE (pixelIs (image, 370, 270, 0xff00d0d0));

    // The press lands inside the editor's grip at (384, 284), and the drag adds 60 and 40 to the
    // 400 x 300 size.
    shown.user->press ({ 395, 295 });
    shown.user->dragTo ({ 455, 335 });
    ASSERT_TRUE (waitUntil ([&] { return editor.band.isShown() && editor.band.isOnDesktop(); }));
    EXPECT_EQ (editor.band.getScreenBounds(), juce::Rectangle<int> (0, 0, 455, 335));
    // The band's snapshot is sampled across its first three columns at row 100.
    const auto outline = editor.band.createComponentSnapshot (editor.band.getLocalBounds());
    EXPECT_EQ (outline.getPixelAt (0, 100), juce::Colour (0xff808080));
    EXPECT_EQ (outline.getPixelAt (1, 100), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (outline.getPixelAt (2, 100), juce::Colour (0xff808080));

    // On release the band leaves the desktop and the editor takes the size the band showed.
    shown.user->release ({ 455, 335 });
    EXPECT_FALSE (editor.band.isOnDesktop());
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 455, 335));
    EXPECT_FLOAT_EQ (shown.value (TestParam::SwitchA), 0.455f);
    EXPECT_FLOAT_EQ (shown.value (TestParam::SwitchB), 0.335f);

    // The OpenGL component follows the editor's new width asynchronously. The test waits for it
    // and then captures after four frames, so the image has the new size.
    ASSERT_TRUE (waitUntil ([&] { return editor.m_oglComponent.getWidth() == 455; }));
    image = shown.probe->capture (4);
    ASSERT_EQ (image.getWidth(), 455);
    EXPECT_TRUE (pixelIs (image, 425, 305, 0xff00d0d0)) << "the marker follows the new corner";
    EXPECT_TRUE (pixelIs (image, 370, 270, 0xff000000));
}

TEST (DisplayFurther, StressTheControlsChangeWhileFramesDrawAndAThreadFeedsThePeak)
{
    // Presets to list, in two categories.
    {
        // The presets are written through a separate processor inside this block, so it is
        // released before the editor is shown. Each of the two categories gets 12 presets.
        auto p = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
        for (auto* category : { "User", "Keys" })
            for (int i = 0; i < 12; ++i)
            {
                TaJucePreset preset (p.get(), category, juce::String ("Preset ") + juce::String (i));
                preset.getFolder().createDirectory();
                preset.captureFromProcessor();
                preset.write();
            }
    }

    ShownFurther shown;
    auto& e = *shown.editor;
    std::atomic<bool> done { false };
    // Offers levels from -60 upward in steps of 0.01 and wraps back to -60 once past 0. It runs
    // until done is set, concurrently with the message thread and the frames reading the peak.
    std::thread feeder ([&]
    {
        float level = -60.0f;
        while (! done.load())
        {
            e.source.offer (level);
            level = level > 0.0f ? -60.0f : level + 0.01f;
            std::this_thread::yield();
        }
    });

    const juce::Point<float> outside (5.0f, 295.0f);   // on the panel's shade, off the panel
    for (int round = 0; round < 12; ++round)
    {
        // Each round alternates the tab, resets the peak, and opens the colour picker, hovers it
        // and closes it.
        shown.user->click (shown.centreOf (*e.tabs.getTabbedButtonBar().getTabButtonAt (round % 2)));
        shown.user->click ({ 230, 20 });

        shown.user->click ({ 285, 20 });
        shown.user->move ({ 150 + (float) round, 70 });
        shown.user->click (outside);

        // (320, 20) is the centre of the preset browser trigger at (310, 10, 20, 20).
        shown.user->click ({ 320, 20 });
        auto* browser = dynamic_cast<TaJucePresetFileBrowser*> (e.presets.getBrowser());
        ASSERT_NE (browser, nullptr);
        for (int step = 0; step < 8; ++step)
            shown.user->move (shown.centreOf (*browser).translated ((float) (step * 10 - 40), (float) (step * 7 - 30)));
        // The row index wraps with round modulo the number of categories. At least the two written
        // above exist, so the modulo never divides by zero.
        const auto category = browser->getCategoryRowBox (round % browser->getCategories().size());
        shown.user->click (e.getLocalArea (browser, category).getCentre().toFloat());
        shown.user->click (e.getLocalArea (browser, browser->getAddCategoryBox()).getCentre().toFloat());
        shown.user->click (e.getLocalArea (browser, browser->getDialogButtonBox (1)).getCentre().toFloat());   // "Cancel"
        shown.user->click (outside);

        const auto bar = shown.centreOf (e.resizer);
        shown.user->press (bar);
        // The boundary moves down 4 px on even rounds and up 4 px on odd ones, so each pair of
        // rounds brings it back.
        shown.user->dragTo (bar.translated (0.0f, round % 2 == 0 ? 4.0f : -4.0f));
        shown.user->release (bar.translated (0.0f, round % 2 == 0 ? 4.0f : -4.0f));
        EXPECT_TRUE (shown.probe->waitForFrames (2));
    }

    // The feeder is stopped and joined before any check, so nothing writes to the source while the
    // test ends.
    done = true;
    feeder.join();
    EXPECT_EQ (shown.probe->getFirstError(), (GLenum) GL_NO_ERROR);
    EXPECT_FALSE (e.presets.isPopupShown());
    // Removes the presets folder under the user application data directory, so the presets written
    // above don't outlast the test.
    juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TARVO Audio/Presets").deleteRecursively();
}

TEST (DisplayFurther, EveryFurtherControlDrawsWhatItShows)
{
    auto processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
    // LevelA is set to 0.5 before the editor exists, so the bar attached to it draws half filled.
    processor->setParameterValue (TestParam::LevelA, 0.5f, false);

    TaJuceLevelBar bar ("Bar");
    TaJuceIndicatorLamp lamp ("Lamp");
    TaJucePointCurveDisplay curve ("Curve");
    TaJuceSlider slider ("Slider");
    TaJuceNotificationLabel label ("Label");
    TaJuceTestControl test ("Test");
    TaJuceMultiPointControl points ("Points");
    TaJuceReadout readout ("Readout");
    TaJuceAligningContainer container;
    TaJuceButton aligned ("Aligned");
    TaJuceConnectionLines lines;

    // The 9 x 9 white image serves both as the slider's image and as the point marker's texture.
    juce::Image thumb (juce::Image::ARGB, 9, 9, true);
    thumb.clear (thumb.getBounds(), juce::Colours::white);
    TaJuceMultiPointControl::PointRecord marker;
    marker.x = 30; marker.y = 20; marker.size = 6;
    marker.restColour = marker.activeColour = juce::Colours::white;
    marker.restAlpha = marker.activeAlpha = 1.0f;
    marker.marker = std::make_shared<TaOglComponentTexture>();
    marker.marker->setImage (thumb);

    TestEditor editor (*processor, [&] (TestEditor& e)
    {
        // The bar spans x 10 to 110, so at 0.5 it is filled to x 60. The spots at x 30 (green) and
        // x 62 (black) sample either side of that edge.
        bar.setBounds (10, 10, 100, 20);
        bar.m_barColour = juce::Colour (0xff00c000);
        bar.m_showPercent = true;
        bar.attachToParameter (TestParam::LevelA, &e);
        lamp.setBounds (10, 40, 100, 16);
        lamp.m_lampColour = juce::Colour (0xffc0c000);
        lamp.setText ("On", 4);
        lamp.setValue (1.0f, false);
        curve.setBounds (10, 60, 100, 40);
        curve.setPoints ({ { 0.0f, 0.5f, juce::Colours::red }, { 1.0f, 0.5f, juce::Colours::red }, { 1.0f, 1.0f, juce::Colours::blue } });
        slider.setImage (thumb, 0);
        slider.setTrack ({ 130, 10, 100, 20 }, false);
        slider.m_showFill = true;
        slider.m_fillColour = juce::Colour (0xff0000c0);
        slider.m_fillFade.setColour (slider.m_fillColour);
        slider.setValue (0.5f, false);
        label.setBounds (130, 40, 100, 16);
        label.showText ("Note");
        test.setBounds (130, 60, 40, 40);
        points.setBounds (180, 60, 60, 40);
        // The marker sits at (30, 20) inside points at (180, 60), which is why the spot list
        // samples (210, 80) for white.
        points.addPoint (marker);
        readout.m_label.setText ("Label", 4);
        readout.m_valueButton.setStateColour (juce::Colour (0xffc000c0), 4);
        readout.setBounds (10, 110, 100, 50);
        container.setBounds (130, 110, 100, 50);
        container.m_alignment = 18;
        aligned.setSize (20, 10);
        aligned.setStateColour (juce::Colour (0xff00c0c0), 4);
        lines.setBounds (0, 0, 240, 160);
        lines.setReference (&bar);
        lines.addComponent (&lamp);
        for (auto* c : std::initializer_list<TaOglChildComponent*> { &lines, &bar, &lamp, &curve, &slider, &label, &test, &points, &readout, &container })
            e.addAndShowOglChild (c);
        container.addEntry (&aligned, 50, 20);
    }, 240, 160);
    FrameProbe probe (*editor.getOglComponent());
    showOnDesktop (editor);

    const auto image = probe.capture (3);
    struct Spot { const char* what; int x, y; juce::uint32 argb; };
    const Spot spots[] =
    {
        { "level bar, filled half", 30, 12, 0xff00c000 },
        { "level bar, the rest", 62, 12, 0xff000000 },
        { "lit lamp", 17, 48, 0xffc0c000 },
        { "curve along a row", 50, 80, 0xffff0000 },
        { "slider bar", 140, 12, 0xff0000c0 },
        { "readout value", 60, 140, 0xffc000c0 },
        { "aligned child, centred", 180, 135, 0xff00c0c0 },
        { "marker", 180 + 30, 60 + 20, 0xffffffff },
    };
    for (const auto& s : spots)
        EXPECT_TRUE (pixelIs (image, s.x, s.y, s.argb, 2)) << s.what;
    // The test control has no spot of its own, so its paint counter shows that it was drawn at
    // all.
    EXPECT_GT (test.m_paintCounter, 0);
    EXPECT_EQ (probe.getFirstError(), (GLenum) GL_NO_ERROR);
}
