// The control base without a window: values, listeners, binding, the value grid, modifiers,
// alpha, group sweeps and the small helpers.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"

#include <cmath>
#include <limits>

using namespace ctltest;

namespace
{
/** A plain control that counts its valueChanged hook. */
struct CountingControl : public TaJuceControl
{
    explicit CountingControl (const juce::String& name = "Counting") : juce::Component (name), TaJuceControl (name) {}
    void valueChanged() override        { ++hookCalls; }
    int hookCalls = 0;
};

struct HoverRecorder : public TaJuceControl::HoverListener
{
    void controlHovered (TaJuceControl* c) override  { hovered.add (c); }
    juce::Array<TaJuceControl*> hovered;
};
}

TEST (ControlValue, ClampingAndNotificationTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float start; float set; bool notify; float stored; int notifications; int hooks; };
    const Case cases[] = {
        { 0.0f,  1.7f,  true,  1.0f,  1, 1 },   // clamped, told once
        { 1.0f,  1.0f,  true,  1.0f,  0, 0 },   // unchanged: nothing at all
        { 1.0f,  1.7f,  true,  1.0f,  0, 0 },   // clamps to the value it has
        { 0.5f,  -0.5f, true,  0.0f,  1, 1 },
        { 0.5f,  0.25f, false, 0.25f, 0, 1 },   // stored and hooked, listeners not told
        { 0.5f,  nan,   true,  0.5f,  0, 0 },   // a NaN changes nothing
        { 0.5f,  std::numeric_limits<float>::infinity(), true, 1.0f, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " -> " + juce::String (c.set));
        CountingControl control;
        control.setValue (c.start, false);
        control.hookCalls = 0;
        RecordingListener listener;
        control.addListener (&listener);

        control.setValue (c.set, c.notify);
        EXPECT_EQ (control.getValue(), c.stored);
        EXPECT_EQ ((int) listener.events.size(), c.notifications);
        EXPECT_EQ (control.hookCalls, c.hooks);
    }
}

TEST (ControlListeners, CalledLastToFirstOnceEachAndMayRemoveThemselvesAndOthers)
{
    CountingControl control;
    std::vector<int> order;
    RecordingListener a, b, c;
    a.onValue = [&] (TaJuceControl*) { order.push_back (0); };
    b.onValue = [&] (TaJuceControl*) { order.push_back (1); control.removeListener (&b); control.removeListener (&a); };
    c.onValue = [&] (TaJuceControl*) { order.push_back (2); };

    control.addListener (&a);
    control.addListener (&b);
    control.addListener (&c);
    control.addListener (&c);        // once only
    control.addListener (nullptr);   // ignored
    EXPECT_EQ (control.m_listeners.size(), 3);

    control.setValue (0.5f, true);
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));   // b removed a during its call: a is not called

    order.clear();
    control.setValue (0.6f, true);
    EXPECT_EQ (order, (std::vector<int> { 2 }));
}

TEST (ControlListeners, AListenerThatDeletesTheControlEndsTheLoop)
{
    auto control = std::make_unique<CountingControl>();
    RecordingListener first, deleter;
    deleter.onValue = [&] (TaJuceControl*) { control.reset(); };
    control->addListener (&first);     // called after the deleter: must not be reached
    control->addListener (&deleter);

    control->setValue (0.5f, true);
    EXPECT_EQ (control, nullptr);
    EXPECT_TRUE (first.events.empty());
}

TEST (ControlValueGrid, ValueIndexTable)
{
    struct Case { float value; int index; };
    const Case cases[] = { { 0.0f, 0 }, { 0.0004f, 0 }, { 0.0005f, 1 }, { 0.002f, 2 }, { 0.0014f, 1 },
                           { 0.9996f, 1000 }, { 1.0f, 1000 }, { 1.5f, 1000 },
                           { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (ta::valueIndex (c.value), c.index) << c.value;

    EXPECT_FLOAT_EQ (ta::valueOfIndex (3), 0.003f);
    EXPECT_FLOAT_EQ (ta::valueOfIndex (1200), 1.0f);
}

TEST (ControlModifiers, ResetAndFineDragByHostTable)
{
    using MK = juce::ModifierKeys;
    struct Case { int mods; bool proTools; bool reset; float factor; };
    const Case cases[] = {
        { MK::ctrlModifier,  false, true,  1.0f },
        { MK::altModifier,   false, false, 1.0f },
        { MK::shiftModifier, false, false, 0.1f },
        { MK::altModifier,   true,  true,  1.0f },
        { MK::ctrlModifier,  true,  false, 0.1f },
        { MK::shiftModifier, true,  false, 1.0f },
        { 0,                 true,  false, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mods) + (c.proTools ? " Pro Tools" : ""));
        EXPECT_EQ (ta::isResetModifierHeld (MK (c.mods), c.proTools), c.reset);
        EXPECT_FLOAT_EQ (ta::getDragSpeedFactor (MK (c.mods), c.proTools), c.factor);
    }

    EXPECT_TRUE (ta::isProToolsHostName ("Pro Tools.exe"));
    EXPECT_TRUE (ta::isProToolsHostName ("protools"));
    EXPECT_FALSE (ta::isProToolsHostName ("Pro-Tools"));
}

TEST (ControlModifiers, ProToolsMappingNeedsAnEditorWithAProcessor)
{
    auto processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
    TestEditor editor (*processor);
    ta::setHostApplicationNameForTesting ("Pro Tools");

    CountingControl alone, bound;
    bound.setOwner (&editor);
    const auto ctrlClick = mouseAt (alone, { 1, 1 }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    const auto altClick = mouseAt (alone, { 1, 1 }, juce::ModifierKeys (juce::ModifierKeys::altModifier));

    EXPECT_TRUE (alone.isResetModifierHeld (ctrlClick));   // no editor: the usual mapping
    EXPECT_FALSE (bound.isResetModifierHeld (ctrlClick));
    EXPECT_TRUE (bound.isResetModifierHeld (altClick));
    EXPECT_FLOAT_EQ (bound.getDragSpeedFactor (ctrlClick), 0.1f);

    ta::setHostApplicationNameForTesting ({});
    EXPECT_TRUE (bound.isResetModifierHeld (ctrlClick));
    bound.setOwner (nullptr);
}

TEST (ControlBinding, InvertedBindingUnbindingAndTheEditorsList)
{
    auto processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
    processor->setParameterValue (TestParam::LevelA, 0.25f, false);
    processor->getParamRecord (TestParam::LevelA).defaultValue = 0.1f;
    TestEditor editor (*processor);

    CountingControl control;
    control.m_inverted = true;
    control.attachToParameter (TestParam::LevelA, &editor);
    control.attachToParameter (TestParam::LevelA, &editor);   // listed once
    EXPECT_FLOAT_EQ (control.getValue(), 0.75f);
    EXPECT_FLOAT_EQ (control.getDefaultValue(), 0.9f);
    EXPECT_EQ (editor.getParameterControls().size(), 1);
    EXPECT_EQ (control.m_listeners.size(), 1);

    control.attachToParameter (TaJuceControl::PARAMETER_INDEX_NONE, &editor);
    EXPECT_FLOAT_EQ (control.getValue(), 0.75f);   // value and default stay
    EXPECT_FLOAT_EQ (control.getDefaultValue(), 0.9f);
    EXPECT_EQ (editor.getParameterControls().size(), 0);
    EXPECT_EQ (control.m_listeners.size(), 1);      // the editor still listens

    {
        CountingControl gone;
        gone.attachToParameter (TestParam::LevelB, &editor);
        EXPECT_EQ (editor.getParameterControls().size(), 1);
    }
    EXPECT_EQ (editor.getParameterControls().size(), 0);   // a destroyed control leaves the list
    control.setOwner (nullptr);
}

TEST (ControlAlpha, LockedDisabledAndInsideADisabledParent)
{
    CountingControl control;
    EXPECT_FLOAT_EQ (control.getCurrentAlpha(), 1.0f);

    control.setLocked (true);
    EXPECT_FLOAT_EQ (control.getCurrentAlpha(), 0.5f);
    control.m_dimWhenLocked = false;
    EXPECT_FLOAT_EQ (control.getCurrentAlpha(), 1.0f);
    control.setLocked (false);

    juce::Component parent;
    parent.addChildComponent (control);
    parent.setEnabled (false);
    EXPECT_FLOAT_EQ (control.getCurrentAlpha(), 0.5f);
    parent.setEnabled (true);
    EXPECT_FLOAT_EQ (control.getCurrentAlpha(), 1.0f);
    parent.removeChildComponent (&control);
}

TEST (ControlGesture, LockingDuringAGestureEndsItFirst)
{
    CountingControl control;
    RecordingListener listener;
    control.addListener (&listener);
    bool lockedWhenEnded = true;
    struct EndWatcher : public TaJuceControl::Listener
    {
        bool* flag;
        void controlGestureEnded (TaJuceControl* c) override { *flag = c->isLocked(); }
    } watcher;
    watcher.flag = &lockedWhenEnded;
    control.addListener (&watcher);

    control.beginGesture();
    control.setLocked (true);
    EXPECT_FALSE (lockedWhenEnded);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "start", "end" }));
    EXPECT_FALSE (control.isGestureActive());

    control.setLocked (true);   // unchanged: nothing
    EXPECT_EQ (listener.events.size(), 2u);
}

TEST (ControlHover, EnterAndExitTellTheHoverListeners)
{
    CountingControl control;
    HoverRecorder recorder;
    control.addHoverListener (&recorder);
    control.mouseEnter (mouseAt (control, { 1, 1 }));
    control.mouseExit (mouseAt (control, { 1, 1 }));
    ASSERT_EQ (recorder.hovered.size(), 2);
    EXPECT_EQ (recorder.hovered[0], &control);
    EXPECT_EQ (recorder.hovered[1], nullptr);
}

TEST (ControlSweep, ADragCopiesTheValueToEveryControlOfTheGroupItPasses)
{
    juce::Component panel;
    panel.setSize (100, 20);
    panel.setVisible (true);
    CountingControl a ("a"), b ("b"), c ("c"), other ("other");
    CountingControl* all[] = { &a, &b, &c, &other };
    for (int i = 0; i < 4; ++i)
    {
        all[i]->setBounds (i * 20, 0, 20, 20);
        panel.addAndMakeVisible (*all[i]);
    }
    a.m_groupId = b.m_groupId = c.m_groupId = 7;
    other.m_groupId = 8;
    a.setValue (0.8f, false);

    a.mouseDown (mouseAt (a, { 5, 5 }, {}, { 5, 5 }));
    EXPECT_EQ (a.m_lastSweepPoint, juce::Point<int> (5, 5));
    a.mouseDrag (mouseAt (a, { 70, 5 }, {}, { 5, 5 }, 1, true));   // over b, c and other

    EXPECT_FLOAT_EQ (b.getValue(), 0.8f);
    EXPECT_FLOAT_EQ (c.getValue(), 0.8f);
    EXPECT_FLOAT_EQ (other.getValue(), 0.0f);   // another group
    EXPECT_EQ (a.m_lastSweepPoint, juce::Point<int> (70, 5));

    a.mouseUp (mouseAt (a, { 70, 5 }, {}, { 5, 5 }, 1, true));
    EXPECT_EQ (a.m_lastSweepPoint, juce::Point<int> (-1, -1));
    for (auto* control : all)
        panel.removeChildComponent (control);
}

TEST (ControlHelpers, LightenAddSaturatedAndStripFrames)
{
    EXPECT_EQ (ta::lightenColour (juce::Colours::black), juce::Colours::black.interpolatedWith (juce::Colours::white, 0.2f));
    EXPECT_EQ (ta::addColoursSaturated (juce::Colour (0xf0404040), juce::Colour (0x00141414)), juce::Colour (0xf0545454));
    EXPECT_EQ (ta::addColoursSaturated (juce::Colour (0xf0f0f0f0), juce::Colour (0x40404040)), juce::Colour (0xffffffff));

    juce::Image strip (juce::Image::ARGB, 8, 40, true, juce::SoftwareImageType());
    struct Case { int frame, count; juce::Rectangle<int> bounds; bool valid; };
    const Case cases[] = {
        { 2, 4, { 0, 0, 8, 10 }, true },    // frames share the strip's pixels: a clipped image
        { 0, 0, { 0, 0, 8, 40 }, true },    // fewer than one frame: the whole strip
        { 0, 50, {}, false },               // frames lower than a pixel: nothing
    };
    for (const auto& c : cases)
    {
        const auto frame = ta::getImageStripFrame (strip, c.frame, c.count);
        EXPECT_EQ (frame.isValid(), c.valid);
        if (c.valid)
        {
            EXPECT_EQ (frame.getBounds(), c.bounds);
        }
    }
    EXPECT_FALSE (ta::getImageStripFrame ({}, 0, 4).isValid());

    // Frame 2 of 4 starts at row 20 of the strip.
    strip.setPixelAt (0, 20, juce::Colours::red);
    EXPECT_EQ (ta::getImageStripFrame (strip, 2, 4).getPixelAt (0, 0), juce::Colours::red);
}
