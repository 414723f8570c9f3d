// Buttons without a window: clicks by kind of button, momentary and locked buttons, captions,
// the click address, the rounded buttons' shared corners and colours, scalable meshes and
// blinking.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceCornerImageCache.h"
#include "ta_juce_helpers/controls/TaJuceMenuColours.h"
#include "ta_juce_helpers/controls/TaJuceModalBackground.h"
#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"
#include "ta_juce_helpers/controls/TaJuceScalableButton.h"
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "support/ProcessEndChildren.h"

using namespace ctltest;

TEST (ButtonClick, NewValueByKindOfButtonTable)
{
    struct Case { const char* what; int onValueIndex; bool radioCanTurnOff; int stepFirst, stepLast; float start; float after; };
    const Case cases[] = {
        { "toggle off",              -1, false, 0, 0, 0.0f,   1.0f },
        { "toggle on",               -1, false, 0, 0, 0.3f,   0.0f },
        { "radio sets its value",     3, false, 0, 0, 0.004f, 0.003f },
        { "radio stays on",           3, false, 0, 0, 0.003f, 0.003f },
        { "radio that turns off",     3, true,  0, 0, 0.003f, 0.0f },
        { "step wraps to first",     -1, false, 2, 4, 0.004f, 0.002f },
        { "step goes up",            -1, false, 2, 4, 0.002f, 0.003f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceButton button ("b");
        button.onValueIndex = c.onValueIndex;
        button.m_radioCanTurnOff = c.radioCanTurnOff;
        button.m_stepFirst = c.stepFirst;
        button.m_stepLast = c.stepLast;
        button.setValue (c.start, false);
        RecordingListener listener;
        button.addListener (&listener);

        click (button);
        EXPECT_FLOAT_EQ (button.getValue(), c.after);
        ASSERT_FALSE (listener.events.empty());
        EXPECT_EQ (listener.events.front(), "start");
        EXPECT_EQ (listener.events.back(), "end");
    }
}

TEST (ButtonState, OnValueIndexChoosesTheState)
{
    TaJuceButton button ("b");
    button.onValueIndex = 3;
    button.setValue (0.003f, false);
    EXPECT_EQ (button.isOn(), 1);
    button.setValue (0.004f, false);
    EXPECT_EQ (button.isOn(), 0);

    button.onValueIndex = -1;
    EXPECT_EQ (button.isOn(), 1);
    button.setValue (0.0f, false);
    EXPECT_EQ (button.isOn(), 0);
}

TEST (ButtonClick, MomentaryButtonReportsOneThenZeroBeforeTheGestureEnds)
{
    TaJuceButton button ("b");
    button.setMomentary (true);
    RecordingListener listener;
    button.addListener (&listener);

    button.mouseDown (mouseAt (button, { 2, 2 }));
    EXPECT_FLOAT_EQ (button.getValue(), 1.0f);
    button.mouseUp (mouseAt (button, { 2, 2 }));
    EXPECT_FLOAT_EQ (button.getValue(), 0.0f);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "start", "value 1.0000", "value 0.0000", "end" }));
}

TEST (ButtonClick, LockedButtonIgnoresTheClickAndSendsNoGestureEnd)
{
    TaJuceButton button ("b");
    button.setLocked (true);
    RecordingListener listener;
    button.addListener (&listener);
    click (button);
    EXPECT_FLOAT_EQ (button.getValue(), 0.0f);
    EXPECT_TRUE (listener.events.empty());
}

TEST (ButtonText, SettingTextOfAllStatesSwitchesToTextModeOnlyWithoutImageZero)
{
    TaJuceButton button ("b");
    button.setText ("Go", 4);
    EXPECT_TRUE (button.isTextMode());
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (button.getText (s), "Go");

    juce::Image image (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
    button.setImage (image, 0);
    button.setText ("On", 1);
    EXPECT_FALSE (button.isTextMode());
    EXPECT_EQ (button.getText(), "Go");
    EXPECT_EQ (button.getText (1), "On");
}

TEST (ButtonClickAddress, OpenedOnlyForAClickThatWasNotDraggedAndOnlyForWebAddresses)
{
    juce::StringArray opened;
    ta::setWebOpenerForTesting ([&] (const juce::String& a) { opened.add (a); });

    TaJuceButton button ("b");
    button.m_clickUrl = "https://example.invalid/page?a=1";
    button.mouseDown (mouseAt (button, { 2, 2 }, {}, { 2, 2 }));
    button.mouseUp (mouseAt (button, { 30, 2 }, {}, { 2, 2 }, 1, true));
    EXPECT_TRUE (opened.isEmpty());

    click (button);
    EXPECT_EQ (opened, juce::StringArray ("https://example.invalid/page?a=1"));

    for (const char* bad : { "file:///etc/passwd", "javascript:alert(1)", "https://a b", "http://", "$(reboot)" })
        EXPECT_FALSE (ta::isOpenableWebAddress (bad)) << bad;
    button.m_clickUrl = "file:///etc/passwd";
    click (button);
    EXPECT_EQ (opened.size(), 1);

    ta::setWebOpenerForTesting ({});
}

TEST (RoundedButton, CornersAreSharedPerRadiusAndFlatSides)
{
    const int before = TaJuceCornerImageCache::getNumImagesInRow (0);
    const auto a = TaJuceCornerImageCache::getImage (6, 0);
    const auto b = TaJuceCornerImageCache::getImage (6, 0);
    EXPECT_EQ (a, b);   // one pixel object
    EXPECT_EQ (a.getWidth(), 12);
    EXPECT_EQ (a.getHeight(), 12);
    EXPECT_EQ (TaJuceCornerImageCache::getImage (6, 16), a);   // flat sides out of range use row 0
    EXPECT_LE (TaJuceCornerImageCache::getNumImagesInRow (0), before + 1);

    // A rounded corner leaves its outer pixel clear; a flat side fills it.
    EXPECT_LT (a.getPixelAt (0, 0).getAlpha(), 128);
    const auto flatLeft = TaJuceCornerImageCache::getImage (6, TaJuceCornerImageCache::flatLeft);
    EXPECT_EQ (flatLeft.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (flatLeft.getPixelAt (0, 11).getAlpha(), 255);
    EXPECT_LT (flatLeft.getPixelAt (11, 0).getAlpha(), 128);

    EXPECT_FALSE (TaJuceCornerImageCache::getImage (0, 0).isValid());   // no corner, no empty image
    EXPECT_FALSE (TaJuceCornerImageCache::getImage (-3, 0).isValid());
}

TEST (RoundedButton, CornersLookedUpWhileTheProcessEndsReadNothingFreed)
{
    // A frame draws a rounded button's corners the first time (and after a change of radius)
    // on JUCE's render thread, which goes on while exit() destroys the static objects (a host
    // that quits with an editor open). In a child process, a thread of its own stands for
    // such frames.
    if (tatest::processEndChildIndex() >= 0)
        tatest::endProcessWhileAThreadWorks ([] (int i) { TaJuceCornerImageCache::getImage (1 + i % 40, i % 16); });

    for (const auto& run : tatest::runProcessEnds ({ "corners looked up while the process ends" }))
        tatest::expectEndedCleanly (run);
}

TEST (RoundedButton, ColoursFollowValueAndHoverAndTheCaptionContrasts)
{
    ManualClock clock;
    TaJuceRoundedButton button ("r", 4, 0);
    const juce::Colour off (0xff202020), on (0xffe0a000);
    button.setBackgroundColours (off, on, true);
    EXPECT_EQ (button.m_backgroundFade.getCurrentColour(), off);
    EXPECT_EQ ((juce::Colour) button.m_backgroundOffHover, ta::lightenColour (off));

    button.setValue (1.0f, false);
    button.updateColours (false);
    clock.advance (50);
    EXPECT_NE (button.m_backgroundFade.getCurrentColour(), on);
    clock.advance (50);
    EXPECT_EQ (button.m_backgroundFade.getCurrentColour(), on);

    EXPECT_EQ (TaJuceRoundedButton::getContrastColour (juce::Colour (0xff646463)), juce::Colour (0xffc8c8c8));   // 299
    EXPECT_EQ (TaJuceRoundedButton::getContrastColour (juce::Colour (0xff646464)), juce::Colours::black);          // 300
    EXPECT_EQ (TaJuceRoundedButton::getContrastColour (juce::Colour (0x00646463)), juce::Colour (0xffc8c8c8));   // alpha does not count
}

TEST (ScalableButton, NinePatchMeshKeepsItsCornersAndSurvivesAZeroSize)
{
    TaJuceScalableButton button ("s");
    juce::Image image (juce::Image::ARGB, 16, 8, true, juce::SoftwareImageType());
    button.setImage (image, 0);
    button.setSize (100, 40);

    auto mesh = button.getMesh (0);
    ASSERT_NE (mesh, nullptr);
    ASSERT_EQ (mesh->vertices.size(), 36u);   // nine quads
    // The first quad is the top-left corner: 4 x 4 pixels of the image.
    EXPECT_FLOAT_EQ (mesh->vertices[2].x, 4.0f);
    EXPECT_FLOAT_EQ (mesh->vertices[2].y, 4.0f);
    EXPECT_FLOAT_EQ (mesh->vertices[2].u, 4.0f / 16.0f);
    EXPECT_FLOAT_EQ (mesh->vertices[2].v, 4.0f / 8.0f);
    EXPECT_EQ (mesh->vertices[0].colour, juce::Colours::white);

    button.setSize (0, 0);
    EXPECT_EQ (button.getMesh (0), mesh);   // kept

    button.setSize (60, 30);
    button.setStateColour (juce::Colours::red, 1);
    EXPECT_EQ (button.getMesh (1)->vertices[5].colour, juce::Colours::red);
}

TEST (ScalableButton, AMeshWithoutAnImageIsEmpty)
{
    TaJuceScalableButton button ("s");
    button.setSize (50, 20);
    ASSERT_NE (button.getMesh (0), nullptr);
    EXPECT_TRUE (button.getMesh (0)->vertices.empty());

    juce::Image tall (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    button.setImage (tall, 0);
    button.setSize (50, 21);
    EXPECT_EQ (button.getMesh (0)->vertices.size(), 36u);   // borders wider than the image stay finite
    for (const auto& v : button.getMesh (0)->vertices)
        EXPECT_TRUE (std::isfinite (v.u) && std::isfinite (v.v));
}

TEST (ScalableButton, FourStopGradientColoursTheColumnsOrRows)
{
    TaJuceScalableButton button ("s");
    juce::Image image (juce::Image::ARGB, 16, 16, true, juce::SoftwareImageType());
    button.setImage (image, 0);
    button.setSize (100, 40);

    TaJuceMultiGradientHelper gradient;
    gradient.m_horizontal = true;
    const juce::Colour stops[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::yellow };
    for (int i = 0; i < 4; ++i)
        gradient.m_stops.add ({ (float) i / 3.0f, stops[i] });
    button.setStateGradient (0, gradient);

    const auto mesh = button.getMesh (0);
    ASSERT_EQ (mesh->vertices.size(), 36u);
    for (const auto& v : mesh->vertices)
    {
        const int column = v.x == 0.0f ? 0 : v.x == 4.0f ? 1 : v.x == 96.0f ? 2 : 3;
        EXPECT_EQ (v.colour, stops[column]) << v.x;
    }

    gradient.m_stops.removeLast();   // three stops: a line at every stop, coloured from the gradient
    button.setStateGradient (0, gradient);
    const auto lines = button.getMesh (0);
    EXPECT_EQ (lines->vertices.size(), (size_t) (5 * 3 * 4));   // lines 0, 4, 50, 96, 100 across
    EXPECT_EQ (lines->vertices[0].colour, juce::Colours::red);
}

TEST (ButtonHover, OverlayFadeFollowsTheClockNotTheFrames)
{
    // The hover level moves by its step (0.1) 60 times a second of the control clock, however
    // many frames draw it; the frame after the pointer came or went starts the fade.
    ManualClock clock;
    TaJuceButton button ("b");
    struct Step { const char* what; bool hovering; juce::int64 advanceMs; int renders; float level; };
    const Step steps[] = {
        { "the pointer comes: the fade starts", true, 0, 1, 0.0f },
        { "more frames without time: no change", true, 0, 4, 0.0f },
        { "50 ms: three steps", true, 50, 1, 0.3f },
        { "ten frames over 100 ms: six more", true, 10, 10, 0.9f },
        { "a second: full", true, 1000, 1, 1.0f },
        { "the pointer goes", false, 0, 3, 1.0f },
        { "100 ms later: six steps down", false, 100, 1, 0.4f },
        { "a second: gone", false, 1000, 1, 0.0f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        button.m_hovering = s.hovering;
        for (int i = 0; i < s.renders; ++i)
        {
            clock.advance (s.advanceMs);
            button.renderHoverOverlay (true);
        }
        EXPECT_NEAR (button.m_hoverLevel, s.level, 1.0e-5f);
    }
}

TEST (ButtonBlink, PhaseByPeriodAndDutyAndNoneForAZeroPeriod)
{
    struct Case { bool blinking; int period; float duty; juce::int64 now; bool swapped; };
    const Case cases[] = {
        { true,  1000, 0.5f, 100,  true },
        { true,  1000, 0.5f, 600,  false },
        { true,  1000, 0.25f, 700, true },
        { false, 1000, 0.5f, 100,  false },
        { true,  0,    0.5f, 100,  false },   // no period: never blinks (no division by zero)
        { true,  -5,   0.5f, 100,  false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceButton::isBlinkPhaseSwapped (c.blinking, c.period, c.duty, c.now), c.swapped)
            << c.period << " " << c.now;
}

TEST (ModalBackground, ShadeAndPanelInTheMenuColours)
{
    TaJuceModalBackground background;
    EXPECT_EQ (background.m_shade.getName(), "Modal Background 1");
    EXPECT_EQ (background.m_panel.getName(), "Modal Background 2");
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ ((juce::Colour) background.m_shade.m_stateColours[s], TaJuceMenuColours::menuShadeColour);
        EXPECT_EQ ((juce::Colour) background.m_panel.m_stateColours[s], TaJuceMenuColours::menuPanelColour);
    }
    EXPECT_EQ (background.m_shade.getTypeName(), "TaJuceButton");
}
