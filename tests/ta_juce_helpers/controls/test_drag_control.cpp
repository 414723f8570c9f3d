// The drag control without a window: drag and wheel arithmetic, limits and wrap, frames,
// modifiers, locking and typed values.
#include "ControlsTestSupport.h"

#include "support/TaLogCapture.h"
#include "ta_juce_helpers/controls/TaJuceDragControl.h"

#include <limits>

using namespace ctltest;

namespace
{
using MK = juce::ModifierKeys;

/** Presses at 'from', drags to 'to' in one event and releases there. */
void drag (TaJuceDragControl& c, juce::Point<float> from, juce::Point<float> to, int mods = 0)
{
    c.mouseDown (mouseAt (c, from, MK (mods), from));
    c.mouseDrag (mouseAt (c, to, MK (mods), from, 1, true));
    c.mouseUp (mouseAt (c, to, MK (mods), from, 1, true));
}

float convertHalf (const juce::String&)      { return 0.5f; }
float convertNaN (const juce::String&)       { return std::numeric_limits<float>::quiet_NaN(); }
float convertInfinity (const juce::String&)  { return std::numeric_limits<float>::infinity(); }
}

TEST (DragControl, DragStepArithmeticTable)
{
    struct Case { const char* what; int dx, dy; bool continuous; float factor; float delta; };
    const Case cases[] = {
        { "10 px up",                  0, -10, true,  1.0f, 0.05f },
        { "10 px up, fine",            0, -10, true,  0.1f, 0.005f },
        { "10 px down",                0, 10,  true,  1.0f, -0.05f },
        { "right",                     8, 2,   true,  1.0f, 0.04f },
        { "diagonal: dx counts",       6, 6,   true,  1.0f, 0.03f },
        { "diagonal up: dx counts",   -6, -6,  true,  1.0f, -0.03f },
        { "discrete 50 px: one step",  0, -50, false, 1.0f, 0.001f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TaJuceDragControl::dragStepValue (0.5f, c.dx, c.dy, 0.005f, c.continuous, c.factor) - 0.5f,
                     c.delta, 1.0e-6f) << c.what;

    EXPECT_NEAR (TaJuceDragControl::wheelStepValue (0.5f, 0.0f, 0.1f, 0.005f, true, 1.0f), 0.515f, 1.0e-6f);
    EXPECT_NEAR (TaJuceDragControl::wheelStepValue (0.5f, 0.0f, -0.1f, 0.005f, false, 1.0f), 0.5f - 0.00006f, 1.0e-7f);
}

TEST (DragControl, MouseDragsAndWheelMovesSetTheValue)
{
    TaJuceDragControl control ("d");
    control.setSize (40, 40);
    control.setValue (0.5f, false);
    RecordingListener listener;
    control.addListener (&listener);

    drag (control, { 20, 20 }, { 20, 10 });
    EXPECT_NEAR (control.getValue(), 0.55f, 1.0e-6f);
    EXPECT_EQ (listener.events.front(), "start");
    EXPECT_EQ (listener.events.back(), "end");

    drag (control, { 20, 20 }, { 20, 10 }, MK::shiftModifier);
    EXPECT_NEAR (control.getValue(), 0.555f, 1.0e-6f);

    listener.events.clear();
    control.mouseWheelMove (mouseAt (control, { 5, 5 }), juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });
    EXPECT_NEAR (control.getValue(), 0.57f, 1.0e-6f);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "start", "value 0.5700", "end" }));   // a gesture of its own

    control.setSensitivity (2.0f);
    drag (control, { 20, 20 }, { 20, 18 });
    EXPECT_NEAR (control.getValue(), 0.59f, 1.0e-6f);
}

TEST (DragControl, ResetModifierResetsAtMouseDownAndFreezesTheDrag)
{
    TaJuceDragControl control ("d");
    control.m_defaultValue = 0.2f;
    control.setValue (0.7f, false);
    drag (control, { 20, 20 }, { 20, 0 }, MK::ctrlModifier);
    EXPECT_FLOAT_EQ (control.getValue(), 0.2f);

    control.mouseWheelMove (mouseAt (control, { 5, 5 }, MK (MK::ctrlModifier)), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_FLOAT_EQ (control.getValue(), 0.2f);
}

TEST (DragControl, LimitsWrapAndDiscreteMaximumTable)
{
    struct Case { const char* what; bool continuous; int frames; bool wrap; bool limit; float minL, maxL; float set; bool notify; float stored; };
    const Case cases[] = {
        { "one frame stays at 0",        false, 1,    false, false, 0, 0, 0.5f,   true,  0.0f },
        { "discrete stops at maximum",   false, 5,    false, false, 0, 0, 0.5f,   true,  0.004f },
        { "discrete 1001 frames: 1",     false, 1001, false, false, 0, 0, 0.9f,   true,  0.9f },
        { "wrap past maximum",           false, 5,    true,  false, 0, 0, 0.005f, true,  0.0f },
        { "wrap below 0",                false, 5,    true,  false, 0, 0, -0.001f, true, 0.004f },
        { "continuous wrap",             true,  1,    true,  false, 0, 0, 1.2f,   true,  0.0f },
        { "range clamp when notifying",  true,  1,    false, true,  0.2f, 0.6f, 0.9f, true,  0.6f },
        { "no range clamp otherwise",    true,  1,    false, true,  0.2f, 0.6f, 0.9f, false, 0.9f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceDragControl control ("d");
        control.m_continuous = c.continuous;
        control.m_numFrames = c.frames;
        control.m_wrapAround = c.wrap;
        control.m_limitEnabled = c.limit;
        control.m_minLimit = c.minL;
        control.m_maxLimit = c.maxL;
        control.setValue (0.001f, false);
        control.setValue (c.set, c.notify);
        EXPECT_NEAR (control.getValue(), c.stored, 1.0e-6f);
    }
}

TEST (DragControl, FrameShownForAValue)
{
    EXPECT_EQ (TaJuceDragControl::frameIndexForValue (1.0f, 8, true), 7);
    EXPECT_EQ (TaJuceDragControl::frameIndexForValue (0.5f, 8, true), 4);
    EXPECT_EQ (TaJuceDragControl::frameIndexForValue (0.003f, 8, false), 3);
    EXPECT_EQ (TaJuceDragControl::frameIndexForValue (0.02f, 8, false), 7);

    // The main texture shows the chosen frame of the strip; a gesture shows state image 1.
    TaJuceDragControl control ("d");
    juce::Image strip (juce::Image::ARGB, 4, 32, true, juce::SoftwareImageType());
    juce::Image pressed (juce::Image::ARGB, 4, 32, true, juce::SoftwareImageType());
    control.m_numFrames = 8;
    control.setImage (strip, 0);
    control.setImage (pressed, 1);
    control.setValue (1.0f, false);
    EXPECT_EQ (control.m_mainTexture.getImage().getBounds(), juce::Rectangle<int> (0, 0, 4, 4));
    strip.setPixelAt (0, 28, juce::Colours::red);
    EXPECT_EQ (control.m_mainTexture.getImage().getPixelAt (0, 0), juce::Colours::red);

    control.beginGesture();
    EXPECT_EQ (control.getImageState(), 1);
    control.endGesture();
    EXPECT_EQ (control.getImageState(), 0);
}

TEST (DragControl, LockedControlIgnoresTheMouseButSweepsStillSeeTheDrag)
{
    TaJuceDragControl control ("d");
    control.m_doubleClickDisabled = false;
    control.setConvertStringToParam (&convertHalf);
    control.setValue (0.5f, false);
    control.setLocked (true);
    RecordingListener listener;
    control.addListener (&listener);

    drag (control, { 20, 20 }, { 20, 0 });
    control.mouseWheelMove (mouseAt (control, { 5, 5 }), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    control.mouseDoubleClick (mouseAt (control, { 5, 5 }, {}, { 5, 5 }, 2));
    EXPECT_FLOAT_EQ (control.getValue(), 0.5f);
    EXPECT_TRUE (listener.events.empty());
    EXPECT_FALSE (control.m_modalTextEditorShown);
}

TEST (DragControl, DoubleClickNeedsTypedEntryAndAConverter)
{
    ta_test::LogCapture log;
    TaJuceDragControl control ("Delay Left");
    control.mouseDoubleClick (mouseAt (control, { 5, 5 }, {}, { 5, 5 }, 2));   // blocked by default: silent
    EXPECT_TRUE (log.lines().isEmpty());

    control.m_doubleClickDisabled = false;
    control.mouseDoubleClick (mouseAt (control, { 5, 5 }, {}, { 5, 5 }, 2));
    EXPECT_EQ (log.lines(), juce::StringArray ("TaJuceDragControl::mouseDoubleClick warning: ignored as "
                                                  "m_fnpConvertStringToParam not set for Delay Left"));
    EXPECT_FALSE (control.m_modalTextEditorShown);
}

TEST (DragControl, TypedTextSetsTheConvertedValueAndEndsTheGesture)
{
    struct Case { const char* what; TaJuceDragControl::ConvertStringToParam converter; const char* text; float stored; };
    const Case cases[] = {
        { "converted",                 &convertHalf,     "12", 0.5f },
        { "empty text",                &convertHalf,     "",   0.25f },
        { "no converter",              nullptr,          "12", 0.25f },
        { "NaN leaves it unchanged",   &convertNaN,      "x",  0.25f },
        { "infinity too",              &convertInfinity, "x",  0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceDragControl control ("d");
        control.setConvertStringToParam (c.converter);
        control.setValue (0.25f, false);
        control.beginGesture();
        RecordingListener listener;
        control.addListener (&listener);

        control.modalTextEditorFinished (c.text);
        EXPECT_FLOAT_EQ (control.getValue(), c.stored);
        EXPECT_FALSE (control.isGestureActive());
        EXPECT_EQ (listener.events.back(), "end");
    }
}

TEST (DragControl, TwoClicksThatJuceCountedAsSingleOnesAreADoubleClickByTheControlsOwnPositions)
{
    // An embedded editor on Linux can get the screen position of a press from another editor's
    // frame: JUCE then takes the click for a drag and counts the clicks of a double-click as
    // two single ones. The control pairs them by its own positions, with JUCE's timeout and
    // tolerance; clicks JUCE paired itself (it then calls mouseDoubleClick) and real drags are
    // left alone.
    struct Probe : TaJuceDragControl
    {
        Probe() : TaJuceDragControl ("Delay") {}
        void mouseDoubleClick (const juce::MouseEvent&) override { ++doubleClicks; }
        int doubleClicks = 0;
    };

    // 'juceDragged': JUCE's flag (screen positions); 'releaseDx': where the release lies from
    // the press in the control's frame.
    struct Click { int atMs; float x, y; int juceClicks; bool juceDragged; float releaseDx; };
    struct Case { const char* what; std::vector<Click> clicks; int doubleClicks; };
    const int timeout = juce::MouseEvent::getDoubleClickTimeout();
    const Case cases[] = {
        { "two single clicks in time, in place",         { { 0, 5, 5, 1, false, 0 }, { 100, 6, 4, 1, false, 0 } }, 1 },
        { "the first press placed in another frame",     { { 0, 5, 5, 1, true, 0 },  { 100, 5, 5, 1, true, 0 } },  1 },
        { "JUCE paired them itself",                     { { 0, 5, 5, 1, false, 0 }, { 100, 5, 5, 2, false, 0 } }, 0 },
        { "too slow",                                    { { 0, 5, 5, 1, false, 0 }, { timeout + 1, 5, 5, 1, false, 0 } }, 0 },
        { "too far apart",                               { { 0, 5, 5, 1, false, 0 }, { 100, 14, 5, 1, false, 0 } }, 0 },
        { "the first was a real drag",                   { { 0, 5, 5, 1, true, 20 }, { 100, 5, 5, 1, false, 0 } }, 0 },
        { "the second was a real drag",                  { { 0, 5, 5, 1, false, 0 }, { 100, 5, 5, 1, true, 20 } }, 0 },
        { "a third click starts a new pair",             { { 0, 5, 5, 1, false, 0 }, { 100, 5, 5, 1, false, 0 }, { 200, 5, 5, 1, false, 0 } }, 1 },
        { "four clicks are two double-clicks",           { { 0, 5, 5, 1, false, 0 }, { 100, 5, 5, 1, false, 0 }, { 200, 5, 5, 1, false, 0 }, { 300, 5, 5, 1, false, 0 } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Probe control;
        control.setBounds (0, 0, 60, 20);
        const auto start = juce::Time::getCurrentTime();

        for (const auto& click : c.clicks)
        {
            const juce::Point<float> at (click.x, click.y);
            const auto down = start + juce::RelativeTime::milliseconds (click.atMs);
            const auto event = [&] (juce::Point<float> position)
            {
                return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &control, &control, down, at, down, click.juceClicks, click.juceDragged);
            };
            control.mouseDown (event (at));
            control.mouseUp (event (at + juce::Point<float> (click.releaseDx, 0)));
        }

        EXPECT_EQ (control.doubleClicks, c.doubleClicks);
        EXPECT_FALSE (control.isGestureActive());
    }
}
