// The framework's further controls without a display: control groups, notification labels,
// lamps, level bars (their scale texts), aligning containers, connection lines, point curves,
// multi-point controls, sliders, peak read-outs with their peak holds on an injected clock,
// the test control, readouts, the resizing grip and the OpenGL grid resizer.
#include "ControlsTestSupport.h"

#include "support/ScratchSettings.h"
#include "support/TaLogCapture.h"
#include "ta_juce_helpers/analysis/AnalysisTestClock.h"
#include "ta_juce_helpers/controls/debug/TaJuceTestControl.h"
#include "ta_juce_helpers/controls/indicators/TaJuceIndicatorLamp.h"
#include "ta_juce_helpers/controls/indicators/TaJuceLevelBar.h"
#include "ta_juce_helpers/controls/indicators/TaJuceNotificationLabel.h"
#include "ta_juce_helpers/controls/layout/TaJuceAligningContainer.h"
#include "ta_juce_helpers/controls/layout/TaJuceConnectionLines.h"
#include "ta_juce_helpers/controls/layout/TaJuceControlGroup.h"
#include "ta_juce_helpers/controls/points/TaJuceMultiPointControl.h"
#include "ta_juce_helpers/controls/points/TaJucePointCurveDisplay.h"
#include "ta_juce_helpers/controls/readouts/TaJucePeakReadout.h"
#include "ta_juce_helpers/controls/readouts/TaJuceReadout.h"
#include "ta_juce_helpers/controls/resize/TaJuceOglGridResizer.h"
#include "ta_juce_helpers/controls/resize/TaJuceResizingBand.h"
#include "ta_juce_helpers/controls/resize/TaJuceResizingBandUser.h"
#include "ta_juce_helpers/controls/slider/TaJuceSlider.h"
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"

using namespace ctltest;

namespace
{
struct Rig
{
    Rig() : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
            editor (*processor, {}, 320, 240) {}
    float value (int index) const  { return processor->getParamRecord (index).value; }

    tatest::TestProcessorPtr processor;
    TestEditor editor;
};

struct BareControl : public TaJuceControl
{
    BareControl() : juce::Component ("Plain"), TaJuceControl ("Plain") {}
};
} // namespace

//==============================================================================
TEST (ControlGroup, MovesShowsAndHandsOverItsControlsTogether)
{
    Rig rig;
    BareControl a, b;
    a.setBounds (20, 30, 10, 10);
    b.setBounds (50, 60, 5, 5);

    TaJuceControlGroup group;
    group.addControl (nullptr);
    EXPECT_TRUE (group.getControls().isEmpty()) << "null is ignored";
    group.addControl (&a);
    group.addControl (&b);
    group.setGroupPosition ({ 10, 10 });
    group.addToEditor (&rig.editor);
    EXPECT_EQ (a.getParentComponent(), rig.editor.getOglComponent());
    EXPECT_EQ (a.m_editor.get(), &rig.editor);

    group.setGroupPosition ({ 15, 5 });
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (35, 35, 10, 10)) << "(20, 30) moved by (10, 10), then by (5, -5)";
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (65, 65, 5, 5));

    group.setGroupVisible (false);
    EXPECT_FALSE (a.isVisible());
    EXPECT_FALSE (b.isVisible());
    group.addControl (&a);
    group.removeControl (&a);
    EXPECT_EQ (group.getControls(), (juce::Array<TaJuceControl*> { &b, &a })) << "only the first entry goes";
}

TEST (NotificationLabel, AStateHeldForEverNeverFadesAndOthersFadeAfterTheirHoldTime)
{
    ManualClock clock;
    TaJuceNotificationLabel label ("Label");
    label.setSize (80, 20);
    label.m_labelColours[0] = juce::Colours::orange;
    label.m_labelColours[1] = juce::Colours::red;
    label.m_holdTimeMs[1] = 2000;

    label.showText ("Saved");
    EXPECT_EQ (label.getText (3), "Saved");
    EXPECT_TRUE (label.isTextMode());
    clock.advance (60000);
    label.paintOgl (0);
    EXPECT_EQ (label.m_fade.getCurrentColour(), juce::Colours::orange) << "hold -1: shown for ever";

    label.showText ("Error");
    label.setStateIndex (1);
    clock.advance (2000);
    label.paintOgl (0);
    EXPECT_NE (label.m_showTimeMs, -1) << "not past the hold yet";
    clock.advance (1);
    label.paintOgl (0);
    EXPECT_EQ (label.m_showTimeMs, -1);
    EXPECT_EQ (label.m_fade.getTarget(), juce::Colours::red.withAlpha ((juce::uint8) 0));
    EXPECT_EQ (label.m_fade.getDurationMs(), 100);

    click (label);
    EXPECT_EQ (label.getText (0), "") << "a click dismisses it";
}

TEST (IndicatorLamp, TheLampSitsLeftAndTheTextBesideItLitByTheBoundParameter)
{
    struct Case { int w, h, size, gap, font; juce::Rectangle<int> lamp, text; };
    const Case cases[] =
    {
        { 100, 20, -1, -1, 14, { 0, 0, 20, 20 }, { 27, 0, 73, 20 } },   // size min (w, h), gap half the font
        { 100, 20, 10, 4, 14,  { 0, 5, 10, 10 }, { 14, 0, 86, 20 } },
        { 12, 30, -1, 3, 14,   { 0, 9, 12, 12 }, { 15, 0, 0, 30 } },    // no room for text
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TaJuceIndicatorLamp::lampArea (c.w, c.h, c.size), c.lamp);
        EXPECT_EQ (TaJuceIndicatorLamp::textArea (c.w, c.h, c.size, c.gap, c.font), c.text);
    }

    Rig rig;
    TaJuceIndicatorLamp lamp ("Lamp");
    EXPECT_FALSE (lamp.isLit());
    lamp.setValue (1.0f, false);
    EXPECT_TRUE (lamp.isLit()) << "unbound: its own value";
    lamp.attachToParameter (TestParam::ToggleA, &rig.editor);
    rig.processor->setParameterValue (TestParam::ToggleA, 0.0f, false);
    lamp.setValue (1.0f, false);
    EXPECT_FALSE (lamp.isLit()) << "bound: the parameter's value";
    rig.processor->setParameterValue (TestParam::ToggleA, 1.0f, false);
    EXPECT_TRUE (lamp.isLit());
}

TEST (LevelBar, TheScaleTextsOfAValue)
{
    struct Case { int minimum, maximum; bool percent, number, fullScale; float value; juce::StringArray texts; };
    const Case cases[] =
    {
        { 0, 200, true, false, false, 0.5f,   { "50.0%" } },         // one decimal when the range exceeds 100
        { 0, 100, true, false, false, 0.5f,   { "50%" } },
        { 0, 100, true, false, false, 0.999f, { "99%" } },           // truncated
        { -60, 0, false, true, false, 0.25f,  { "-45" } },           // (0 - -60) x 0.25 - 60
        { 0, 100, true, true, false, 0.5f,    { "50%", "50" } },      // both
        { 0, 100, false, false, false, 0.5f,  { "fixed" } },
        { 0, 100, true, true, true, 1.0f,     { "FULL" } },
        { 0, 100, true, false, true, 0.99f,   { "99%" } },
    };
    for (const auto& c : cases)
    {
        TaJuceLevelBar bar ("Bar");
        bar.setRange (c.minimum, c.maximum);
        bar.m_showPercent = c.percent;
        bar.m_showNumber = c.number;
        bar.m_showFullScale = c.fullScale;
        bar.m_fixedText = "fixed";
        bar.m_fullScaleText = "FULL";
        EXPECT_EQ (bar.getTexts (c.value), c.texts) << c.minimum << ".." << c.maximum << " at " << c.value;
    }
    EXPECT_EQ (TaJuceLevelBar::barWidth (150, 0.5f), 75);
    EXPECT_EQ (TaJuceLevelBar::barWidth (150, 0.0f), 0);
}

TEST (AligningContainer, TheLastFittingEntryIsShownAlignedAndTheOthersHidden)
{
    struct Case { int word; juce::Rectangle<int> expected; };
    const juce::Rectangle<int> child (7, 9, 20, 10);
    const Case cases[] =
    {
        { 64,  child },
        { 128, { 0, 0, 100, 50 } },
        { 18,  { 40, 20, 20, 10 } },   // 16 + 2: centred both ways
        { 8 | 1, { 0, 0, 20, 10 } },
        { 32 | 4, { 80, 40, 20, 10 } },
        { 32,  { 80, 9, 20, 10 } },    // y kept
        { 3,   { 7, 9, 20, 10 } },     // neither part names a place
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceAligningContainer::alignedBounds (child, 100, 50, c.word), c.expected) << c.word;

    TaJuceAligningContainer container;
    juce::Component small, large;
    small.setSize (10, 10);
    large.setSize (30, 30);
    container.m_alignment = 18;
    container.addEntry (&small, 20, 20);
    container.addEntry (&large, 80, 40);

    container.setSize (100, 50);
    EXPECT_TRUE (large.isVisible());
    EXPECT_FALSE (small.isVisible());
    EXPECT_EQ (large.getBounds(), juce::Rectangle<int> (35, 10, 30, 30));

    container.setSize (50, 50);
    EXPECT_TRUE (small.isVisible());
    EXPECT_FALSE (large.isVisible());

    container.setSize (10, 10);
    EXPECT_FALSE (small.isVisible() || large.isVisible()) << "smaller than every entry: nothing shown";
    EXPECT_EQ (container.chooseEntry (10, 10), -1);
}

TEST (ConnectionLines, FromTheReferenceCentreToEachListedCentre)
{
    juce::Component parent, reference, a, b;
    TaJuceConnectionLines lines;
    parent.setSize (200, 200);
    for (auto* c : { (juce::Component*) &lines, &reference, &a, &b })
        parent.addAndMakeVisible (c);
    lines.setBounds (10, 10, 180, 180);
    reference.setBounds (20, 20, 11, 11);
    a.setBounds (100, 50, 20, 20);
    b.setBounds (60, 150, 5, 7);
    lines.setReference (&reference);
    lines.addComponent (&a);
    lines.addComponent (&b);

    const auto result = lines.computeLines();
    ASSERT_EQ (result.size(), 2u);
    EXPECT_EQ (result[0], std::make_pair (juce::Point<int> (15, 15), juce::Point<int> (100, 50)));
    EXPECT_EQ (result[1], std::make_pair (juce::Point<int> (15, 15), juce::Point<int> (52, 143)));
}

TEST (PointCurve, SegmentsAlongRowsAndColumnsAreRectanglesOthersLines)
{
    using Point = TaJucePointCurveDisplay::CurvePoint;
    const std::vector<Point> points = { { 0.0f, 0.5f, juce::Colours::red }, { 0.5f, 0.5f, juce::Colours::green },
                                        { 0.5f, 0.1f, juce::Colours::blue }, { 0.96f, 1.0f, juce::Colours::white } };

    const auto gl = TaJucePointCurveDisplay::computeSegments (points, 100, 50, true);
    ASSERT_EQ (gl.size(), 3u);
    EXPECT_EQ (gl[0].kind, 0);
    EXPECT_EQ (gl[0].area, juce::Rectangle<int> (0, 25, 50, 1));
    EXPECT_EQ (gl[1].kind, 1);
    EXPECT_EQ (gl[1].area, juce::Rectangle<int> (50, 5, 1, 20));
    EXPECT_EQ (gl[2].kind, 2);
    EXPECT_EQ (gl[2].to, juce::Point<int> (96, 50));
    EXPECT_EQ (gl[2].fromColour, juce::Colours::blue);

    const auto software = TaJucePointCurveDisplay::computeSegments ({ { 0.0f, 0.0f, {} }, { 0.996f, 0.0f, {} } }, 100, 50, false);
    EXPECT_EQ (software[0].area.getWidth(), 99) << "the software form truncates";

    EXPECT_TRUE (TaJucePointCurveDisplay::computeSegments ({ points[0] }, 100, 50, true).empty());
    EXPECT_TRUE (TaJucePointCurveDisplay::computeSegments (points, 0, 50, true).empty());
}

TEST (MultiPointControl, TheNearestMarkerWithinASquaredDistanceOf200IsSelected)
{
    using P = TaJuceMultiPointControl::PointRecord;
    P a; a.x = 10; a.y = 10;
    P b; b.x = 30; b.y = 10;
    P tied; tied.x = 10; tied.y = 30;
    P off; off.x = 50; off.y = 50; off.enabled = false;
    P none; none.x = 70; none.y = 70; none.size = 0.0f;
    P shifted; shifted.x = 80; shifted.y = 10; shifted.offsetX = 10;
    const std::vector<P> points { a, b, tied, off, none, shifted };

    struct Case { float x, y; int expected; };
    const Case cases[] =
    {
        { 10, 10, 0 },
        { 24, 10, 1 },     // 196 from a, 36 from b
        { 10, 20, 0 },     // 100 from a and from tied: the first
        { 20, 10, 0 },     // 100 from a and from b: the first
        { 20, 24, 2 },     // 296, 296, 136
        { 24, 24, -1 },    // nothing below 200
        { 50, 50, -1 },    // a disabled marker
        { 70, 70, -1 },    // a marker without size
        { 90, 10, 5 },     // position + offset
        { 80, 10, 5 },     // 100 from the shifted centre
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceMultiPointControl::findPointAt (points, c.x, c.y), c.expected) << c.x << "," << c.y;

    // Exactly 200 is not below 200; just under is.
    P edge; edge.x = 0; edge.y = 0;
    EXPECT_EQ (TaJuceMultiPointControl::findPointAt ({ edge }, 10.0f, 10.0f), -1);
    EXPECT_EQ (TaJuceMultiPointControl::findPointAt ({ edge }, 10.0f, 9.99f), 0);
}

TEST (MultiPointControl, MarkersFadeAndTheGestureBindsTheSelectedMarkersParameter)
{
    struct Fade { juce::int64 ms; float f; };
    for (const auto& c : { Fade { 0, 1.0f }, Fade { 50, 1.0f }, Fade { 150, 0.5f }, Fade { 250, 0.0f }, Fade { 10000, 0.0f } })
        EXPECT_FLOAT_EQ (TaJuceMultiPointControl::fadeFactor (c.ms), c.f) << c.ms;

    TaJuceMultiPointControl::PointRecord p;
    p.restColour = juce::Colour (0, 0, 0);
    p.restAlpha = 0.0f;
    p.activeColour = juce::Colour (200, 100, 50);
    p.activeAlpha = 1.0f;
    EXPECT_EQ (TaJuceMultiPointControl::blendColour (p, 0.5f), juce::Colour ((juce::uint8) 100, (juce::uint8) 50, (juce::uint8) 25, (juce::uint8) 127));

    Rig rig;
    TaJuceMultiPointControl control ("Points");
    control.setBounds (0, 0, 100, 100);
    control.attachToParameter (TaJuceControl::PARAMETER_INDEX_NONE, &rig.editor);
    TaJuceMultiPointControl::PointRecord first, second;
    first.x = 20; first.y = 20; first.parameterIndex = TestParam::LevelA;
    second.x = 80; second.y = 80; second.parameterIndex = TestParam::LevelB;
    control.addPoint (first);
    control.addPoint (second);
    rig.processor->setParameterValue (TestParam::LevelB, 0.7f, false);

    EXPECT_FALSE (control.hitTest (50, 50));
    control.m_wholeArea = true;
    EXPECT_TRUE (control.hitTest (50, 50)) << "the whole area when asked";

    ASSERT_TRUE (control.hitTest (81, 79));
    control.mouseDown (mouseAt (control, { 81, 79 }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), { 81, 79 }));
    EXPECT_EQ (control.getParameterIndex(), TestParam::LevelB);
    EXPECT_EQ (rig.value (TestParam::LevelB), rig.processor->getParamRecord (TestParam::LevelB).defaultValue.load()) << "the reset modifier restores the default";
    control.mouseUp (mouseAt (control, { 81, 79 }));
    EXPECT_FALSE (control.isGestureActive());

    control.setPointParameterValue (0, 1.5f);
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelA), 1.0f) << "limited to 0..1";
}

//==============================================================================
TEST (Slider, ThePointerTheWheelAndTheBarByTheirArithmetic)
{
    const juce::Rectangle<int> track (5, 0, 100, 20);
    struct Pointer { int orientation; juce::Point<int> press, pointer; float factor; float value; };
    const Pointer pointers[] =
    {
        { 0, { 55, 10 }, { 55, 10 }, 1.0f, 0.5f },      // (55 - 5) / 100
        { 0, { 55, 10 }, { 75, 3 }, 1.0f, 0.7f },
        { 0, { 55, 10 }, { 75, 3 }, 0.1f, 0.52f },      // fine: a tenth of the way
        { 1, { 10, 55 }, { 10, 55 }, 1.0f, 0.5f },      // 1 - (55 - 5) / 100
        { 1, { 10, 55 }, { 10, 25 }, 1.0f, 0.8f },
    };
    for (const auto& c : pointers)
    {
        const auto t = c.orientation == 0 ? track : juce::Rectangle<int> (0, 5, 20, 100);
        EXPECT_NEAR (TaJuceSlider::valueForPointer (c.orientation, c.press, c.pointer, c.factor, 11, 11, t), c.value, 1.0e-6f);
    }
    EXPECT_TRUE (std::isnan (TaJuceSlider::valueForPointer (0, { 1, 1 }, { 2, 2 }, 1.0f, 10, 10, { 0, 0, 0, 20 }))) << "a track without length leaves the value";

    EXPECT_NEAR (TaJuceSlider::valueForWheel (0, 0.5f, 1.0f, 0.2f, 0.9f, track), 0.5f + 35.0f * 0.2f / 100.0f, 1.0e-6f) << "horizontal: the x delta only";
    EXPECT_NEAR (TaJuceSlider::valueForWheel (1, 0.5f, 1.0f, 0.9f, -0.2f, { 0, 0, 20, 70 }), 0.4f, 1.0e-6f);
    EXPECT_EQ (TaJuceSlider::valueForWheel (0, 0.5f, 1.0f, 0.2f, 0.0f, { 0, 0, 0, 0 }), 0.5f);

    struct Fill { int orientation; float value; bool inverted, centre; juce::Rectangle<int> area; };
    const Fill fills[] =
    {
        { 0, 0.25f, false, false, { 5, 0, 25, 20 } },
        { 0, 0.25f, true, false,  { 30, 0, 75, 20 } },
        { 0, 0.25f, false, true,  { 30, 0, 25, 20 } },   // from the value to the middle
        { 0, 0.75f, false, true,  { 55, 0, 25, 20 } },
        { 1, 0.25f, false, false, { 0, 75, 20, 25 } },   // from the bottom up
        { 1, 0.25f, true, false,  { 0, 0, 20, 75 } },
    };
    for (const auto& c : fills)
    {
        const auto t = c.orientation == 0 ? track : juce::Rectangle<int> (0, 0, 20, 100);
        EXPECT_EQ (TaJuceSlider::fillArea (c.orientation, c.value, c.inverted, c.centre, t), c.area) << c.orientation << " " << c.value;
    }

    EXPECT_EQ (TaJuceSlider::thumbPosition (0, 0.5f, track, { 0, 2 }), juce::Point<int> (49, 2));
    EXPECT_EQ (TaJuceSlider::thumbPosition (1, 1.0f, { 0, 0, 20, 100 }, {}), juce::Point<int> (0, 0));
    EXPECT_FLOAT_EQ (TaJuceSlider::thumbLevel (50), 1.0f);
    EXPECT_FLOAT_EQ (TaJuceSlider::thumbLevel (150), 0.5f);
    EXPECT_FLOAT_EQ (TaJuceSlider::thumbLevel (400), 0.0f);
}

TEST (Slider, PlacedAroundItsTrackAndDrivenByTheMouse)
{
    Rig rig;
    TaJuceSlider slider ("Slider");
    slider.setImage (juce::Image (juce::Image::ARGB, 11, 11, true), 0);
    slider.attachToParameter (TestParam::LevelA, &rig.editor);
    slider.setTrack ({ 20, 40, 20, 100 }, true);
    EXPECT_EQ (slider.m_orientation, 1) << "taller than wide: vertical";
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (20, 35, 20, 110));
    EXPECT_EQ (slider.getTrackArea(), juce::Rectangle<int> (0, 5, 20, 100));

    slider.mouseDown (mouseAt (slider, { 10, 55 }, {}, { 10, 55 }));
    slider.mouseDrag (mouseAt (slider, { 10, 25 }, {}, { 10, 55 }, 1, true));
    slider.mouseUp (mouseAt (slider, { 10, 25 }, {}, { 10, 55 }, 1, true));
    EXPECT_NEAR (rig.value (TestParam::LevelA), 0.8f, 1.0e-6f);

    slider.setLocked (true);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    slider.mouseWheelMove (mouseAt (slider, { 10, 25 }), wheel);
    EXPECT_NEAR (rig.value (TestParam::LevelA), 0.8f, 1.0e-6f) << "a locked slider ignores the wheel";
}

//==============================================================================
TEST (PeakReadout, ShowsTheHeldPeakNegatedOnBlackOrRed)
{
    struct Case { float peak, floor; const char* text; juce::uint32 colour; };
    const Case cases[] =
    {
        { -3.2f, -100.0f, "3.2", 0xff000000 },
        { 0.5f, -100.0f, "-0.5", 0xffff0000 },
        { -120.0f, -100.0f, "-", 0xff000000 },   // below the sources' floor
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TaJucePeakReadout::textFor (c.peak, c.floor), c.text) << c.peak;
        EXPECT_EQ (TaJucePeakReadout::colourFor (c.peak).getARGB(), c.colour) << c.peak;
    }
}

TEST (PeakReadout, TheHoldDecaysByTheClockAndAClickResetsEverySource)
{
    anatest::ManualAnalysisClock clock;
    TaJucePeakLevelSource left, right;
    for (auto* source : { &left, &right })
    {
        source->configure (10.0f, 1.0f, 1.0f);   // falls 10 per second after a second's hold
        source->resetPeak();
    }
    left.offer (-3.0f);
    right.offer (-6.0f);

    TaJucePeakReadout readout ("Peak");
    readout.setSize (40, 16);
    readout.paintOgl (0);
    EXPECT_EQ (readout.getText (0), "") << "without sources nothing is drawn or set";

    readout.addSource (nullptr);
    readout.addSource (&left);
    readout.addSource (&right);
    readout.paintOgl (0);
    EXPECT_EQ (readout.getText (0), "3.0");
    EXPECT_EQ (readout.m_stateColours[0].load(), juce::Colour (0xff000000));

    clock.advance (1500);   // half a second past the hold
    readout.paintOgl (0);
    EXPECT_EQ (readout.getText (0), "8.0");

    RecordingListener listener;
    readout.addListener (&listener);
    click (readout);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "value 1.0000", "value 0.0000" }));
    readout.paintOgl (0);
    EXPECT_EQ (readout.getText (0), "-") << "reset: every source starts from -1000, below its floor";
    EXPECT_FLOAT_EQ (right.readPeak(), -1000.0f);

    right.offer (0.5f);
    readout.paintOgl (0);
    EXPECT_EQ (readout.getText (0), "-0.5");
    EXPECT_EQ (readout.m_stateColours[3].load(), juce::Colour (0xffff0000));
}

TEST (TestControl, TheFillFollowsTheFrameCountAndAPressIsLogged)
{
    struct Case { int frame; juce::uint32 argb; };
    for (const auto& c : { Case { 1, 0x32640064 }, Case { 2, 0x32c800c8 }, Case { 3, 0x322c002c }, Case { 256, 0x32000000 } })
        EXPECT_EQ (TaJuceTestControl::fillForFrame (c.frame).getARGB(), c.argb) << c.frame;

    tatest::LogCapture log;
    TaJuceTestControl control ("Test");
    control.setSize (50, 50);
    control.mouseDown (mouseAt (control, { 12, 7 }));
    EXPECT_TRUE (control.m_pressed.load());
    EXPECT_TRUE (log.contains ("TaJuceTestControl::mouseDown (12,7")) << log.all();
    control.mouseUp (mouseAt (control, { 12, 7 }));
    EXPECT_FALSE (control.m_pressed.load());
}

//==============================================================================
TEST (Readout, LayoutOfLabelValueAndCornerItems)
{
    using L = TaJuceReadout::Layout;
    const juce::Rectangle<int> keep (1, 2, 3, 4);
    struct Case { int w, h, margin, orientation; bool labelled; L expected; };
    const Case cases[] =
    {
        { 60, 40, 2, 0, true, { { 0, 0, 60, 40 }, { 2, 2, 56, 12 }, { 2, 16, 56, 22 }, { 2, 26, 28, 12 }, { 32, 26, 28, 12 } } },
        { 60, 40, 2, 1, true, { { 0, 0, 60, 40 }, { 2, 26, 56, 12 }, { 2, 2, 56, 22 }, { 2, 26, 28, 12 }, { 32, 26, 28, 12 } } },
        { 60, 40, 2, 0, false, { { 0, 0, 60, 40 }, keep, { 2, 2, 56, 36 }, { 2, 26, 28, 12 }, { 32, 26, 28, 12 } } },
        { 60, 40, 2, 7, true, { { 0, 0, 60, 40 }, keep, keep, { 2, 26, 28, 12 }, { 32, 26, 28, 12 } } },
    };
    for (const auto& c : cases)
    {
        const auto l = TaJuceReadout::computeLayout (c.w, c.h, c.margin, c.orientation, c.labelled, keep, keep);
        EXPECT_EQ (l.background, c.expected.background);
        EXPECT_EQ (l.label, c.expected.label) << c.orientation << " " << c.labelled;
        EXPECT_EQ (l.value, c.expected.value) << c.orientation << " " << c.labelled;
        EXPECT_EQ (l.lowerLeft, c.expected.lowerLeft);
        EXPECT_EQ (l.lowerRight, c.expected.lowerRight);
    }

    TaJuceReadoutEdit readout ("Readout");
    readout.m_label.setText ("Delay", 4);
    readout.setBounds (0, 0, 60, 40);
    EXPECT_EQ (readout.m_valueButton.getBounds(), juce::Rectangle<int> (2, 16, 56, 22));
    EXPECT_EQ (readout.m_textEdit.getBounds(), juce::Rectangle<int> (5, 18, 50, 21));
    EXPECT_EQ (readout.getTypeName(), "TaJuceReadout");

    readout.setValueTextColours (juce::Colours::yellow, juce::Colours::grey);
    EXPECT_EQ (readout.m_valueButton.m_textColours[1].load(), juce::Colours::yellow);
    EXPECT_EQ (readout.m_valueButton.m_textColours[0].load(), juce::Colours::grey);
    readout.setCornerTextColours (1, juce::Colours::red, juce::Colours::blue);
    EXPECT_EQ (readout.m_lowerRight.m_textColours[0].load(), juce::Colours::blue);
    readout.setCornerTextColours (2, juce::Colours::red, juce::Colours::red);   // nothing
    EXPECT_EQ (readout.m_lowerLeft.m_textColours[0].load(), juce::Colours::white);
}

TEST (Readout, ItsListenersHearEnterAndExitLastToFirstAndItsPartsShareItsOwner)
{
    Rig rig;
    TaJuceReadout readout ("Readout");
    struct Listener : TaJuceReadout::Listener
    {
        Listener (std::vector<std::string>& log, std::string name) : m_log (log), m_name (std::move (name)) {}
        void readoutEntered() override                  { m_log.push_back (m_name + " in"); }
        void readoutLeft (TaJuceReadout* r) override    { m_log.push_back (m_name + " out " + r->getName().toStdString()); }
        std::vector<std::string>& m_log;
        std::string m_name;
    };
    std::vector<std::string> log;
    Listener first (log, "first"), second (log, "second");
    readout.addReadoutListener (&first);
    readout.addReadoutListener (&second);
    readout.mouseEnter (mouseAt (readout, {}));
    readout.mouseExit (mouseAt (readout, {}));
    EXPECT_EQ (log, (std::vector<std::string> { "second in", "first in", "second out Readout", "first out Readout" }));

    rig.editor.addAndShowOglChild (&readout);
    for (auto* part : { (TaOglComponentUser*) &readout.m_background1, (TaOglComponentUser*) &readout.m_label,
                        (TaOglComponentUser*) &readout.m_valueButton, (TaOglComponentUser*) &readout.m_lowerRight })
        EXPECT_EQ (part->m_editor.get(), &rig.editor);
    rig.editor.removeOglChild (&readout);
}

//==============================================================================
TEST (ResizingBand, GripLevelDragRectangleAndStoredSize)
{
    float level = 0.0f;
    for (int frame = 0; frame < 20; ++frame)
        level = TaJuceResizingBandUser::stepGripLevel (level, true);
    EXPECT_NEAR (level, 0.6f, 1.0e-5f) << "0.6 after 20 hovered frames";
    EXPECT_FLOAT_EQ (TaJuceResizingBandUser::stepGripLevel (level, true), 0.6f) << "and stays there";
    for (int frame = 0; frame < 30; ++frame)
        level = TaJuceResizingBandUser::stepGripLevel (level, false);
    EXPECT_NEAR (level, 0.0f, 1.0e-5f) << "0 after 30 frames without hover";

    struct Drag { juce::Point<int> pointer; juce::Rectangle<int> expected; };
    const juce::Rectangle<int> component (100, 50, 300, 200);
    for (const auto& c : { Drag { { 450, 300 }, { 100, 50, 350, 250 } }, Drag { { 20, 10 }, { 100, 50, 0, 0 } },
                           Drag { { 200, 10 }, { 100, 50, 100, 0 } } })
        EXPECT_EQ (TaJuceResizingBandUser::dragRectangle (component, c.pointer), c.expected);

    struct Span { int size, span; bool stored; float value; };
    const Span spans[] =
    {
        { 400, 1001, true, 0.4f },
        { 2000, 1001, true, 1.0f },   // limited to 1
        { 400, 2, true, 1.0f },
        { 400, 1, false, 0.0f },      // a span of 1: nothing to stand for
        { 400, 0, false, 0.0f },
        { 400, -5, false, 0.0f },
    };
    for (const auto& c : spans)
    {
        float value = 0.0f;
        EXPECT_EQ (TaJuceResizingBandUser::parameterValueForSize (c.size, c.span, value), c.stored) << c.span;
        if (c.stored)
        {
            EXPECT_FLOAT_EQ (value, c.value) << c.span;
        }
    }

    TaJuceResizingBandUser grip (nullptr, nullptr);
    grip.setSizeLimits (200, 150, 800, 600);
    struct Limit { juce::Rectangle<int> in, out; };
    for (const auto& c : { Limit { { 0, 0, 0, 0 }, { 0, 0, 200, 150 } }, Limit { { 0, 0, 900, 700 }, { 0, 0, 800, 600 } },
                           Limit { { 5, 5, 300, 300 }, { 5, 5, 300, 300 } } })
    {
        auto r = c.in;
        grip.constrainSize (r);
        EXPECT_EQ (r, c.out);
    }
}

TEST (ResizingBand, ReleaseResizesTheComponentAndStoresItsSizeWhenBothParametersAreSet)
{
    Rig rig;
    juce::Component resized;
    resized.setBounds (0, 0, 300, 200);
    TaJuceResizingBandUser grip (nullptr, &resized);
    grip.setSizeLimits (100, 100, 1000, 1000);
    grip.setBounds (284, 184, 16, 16);
    rig.editor.addAndShowOglChild (&grip);

    const auto release = [&] (juce::Point<float> screen)
    {
        const auto local = screen - grip.getScreenPosition().toFloat();
        grip.mouseDown (mouseAt (grip, { 8, 8 }));
        grip.mouseUp (mouseAt (grip, local));
    };

    grip.setSizeParameters (TestParam::LevelA, TaJuceControl::PARAMETER_INDEX_NONE, 1001, 1001);
    release (resized.getScreenPosition().toFloat() + juce::Point<float> (500, 400));
    EXPECT_EQ (resized.getBounds(), juce::Rectangle<int> (0, 0, 500, 400));
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelA), 0.0f) << "one index 9999: nothing stored";

    grip.setSizeParameters (TestParam::LevelA, TestParam::LevelB, 1001, 1001);
    release (resized.getScreenPosition().toFloat() + juce::Point<float> (600, 250));
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelA), 0.6f);
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelB), 0.25f);

    release (resized.getScreenPosition().toFloat() + juce::Point<float> (-50, -50));
    EXPECT_EQ (resized.getBounds(), juce::Rectangle<int> (0, 0, 100, 100)) << "above and left of the corner: the minimum";
    rig.editor.removeOglChild (&grip);
}

/** The resizer's parameter is a persistent one: the settings store starts and ends empty. */
class OglGridResizer : public tatest::ScratchSettingsTest {};

TEST_F (OglGridResizer, StoresTheBoundaryInItsParameterOnRelease)
{
    float level = 0.0f;
    for (int frame = 0; frame < 15; ++frame)
        level = TaJuceOglGridResizer::stepHoverLevel (level, true);
    EXPECT_NEAR (level, 0.3f, 1.0e-5f);
    EXPECT_NEAR (TaJuceOglGridResizer::stepHoverLevel (0.02f, false), 0.0f, 1.0e-6f);

    Rig rig;
    TaJuceOglGridComponent grid;
    rig.editor.addAndShowOglChild (&grid);
    grid.setBounds (0, 0, 300, 200);
    grid.setNumRows (3);
    grid.setNumColumns (1);
    grid.getRowSpec (1)->fixed = true;
    grid.getRowSpec (1)->size = 10;
    juce::Component top, bottom;
    TaJuceOglGridResizer resizer (0);
    resizer.attachToParameter (TestParam::Threshold, &rig.editor);
    grid.setCellComponent (0, 0, &top);
    grid.setCellComponent (0, 1, &resizer);
    grid.setCellComponent (0, 2, &bottom);
    grid.setAutoLayout (true);
    ASSERT_EQ (resizer.m_cellRow, 1);

    resizer.applyDragDistance (-25);
    resizer.updateParameterFromGrid();
    EXPECT_FLOAT_EQ (rig.value (TestParam::Threshold), 0.12f) << "the row after it, 120 pixels, as a choice";

    resizer.m_proportional = true;
    TaJuceOglGridResizer::refreshOglGridResizers (&grid);
    EXPECT_FLOAT_EQ (rig.value (TestParam::Threshold), 70.0f / 200.0f) << "its relative position";

    resizer.setVisible (false);
    rig.processor->setParameterValue (TestParam::Threshold, 0.0f, false);
    resizer.updateParameterFromGrid();
    EXPECT_FLOAT_EQ (rig.value (TestParam::Threshold), 0.0f) << "a hidden resizer stores nothing";
    rig.editor.removeOglChild (&grid);
}
