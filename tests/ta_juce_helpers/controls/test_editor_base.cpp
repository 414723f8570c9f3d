// The editor base without a display: the control listener and its gestures, the full refresh,
// the timer tick, the disabled screen, the parameter read-out and the F9 scaling arithmetic.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceTextEdit.h"

#include <thread>

using namespace ctltest;

namespace
{
struct EditorRig
{
    EditorRig()
        : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
          editor (*processor)
    {
        processor->addListener (&gestures);
    }

    ~EditorRig()
    {
        processor->removeListener (&gestures);
    }

    float value (int index) const  { return processor->getParamRecord (index).value; }

    tatest::TestProcessorPtr processor;
    TestEditor editor;
    GestureCounter gestures;
};

struct PlainControl : public TaJuceControl
{
    explicit PlainControl (const juce::String& name) : juce::Component (name), TaJuceControl (name) {}
};
}

TEST (EditorListener, EqualValuesSetNothingAndADifferentValueIsSetWithTheGestureMark)
{
    EditorRig rig;
    PlainControl control ("Level Knob");
    control.attachToParameter (TestParam::LevelA, &rig.editor);
    const int handlerCalls = rig.processor->handlerCallsOf (TestParam::LevelA);

    rig.editor.controlValueChanged (&control);   // 0 == 0
    EXPECT_EQ (rig.processor->handlerCallsOf (TestParam::LevelA), handlerCalls);
    EXPECT_FALSE (rig.processor->getParamRecord (TestParam::LevelA).userGesture);
    EXPECT_FALSE (rig.processor->getUndoManager().canUndo());

    control.setValue (0.4f, true);
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelA), 0.4f);
    EXPECT_TRUE (rig.processor->getParamRecord (TestParam::LevelA).userGesture);
    EXPECT_EQ (rig.processor->handlerCallsOf (TestParam::LevelA), handlerCalls + 1);
}

TEST (EditorListener, InvertedControlSetsTheComplement)
{
    EditorRig rig;
    PlainControl control ("Inverted");
    control.m_inverted = true;
    control.attachToParameter (TestParam::LevelB, &rig.editor);
    EXPECT_FLOAT_EQ (control.getValue(), 1.0f);
    control.setValue (0.25f, true);
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelB), 0.75f);
}

TEST (EditorListener, AGestureIsOneHostGestureAndOneUndoTransactionNamedAfterTheControl)
{
    EditorRig rig;
    PlainControl control ("Level Knob");
    control.attachToParameter (TestParam::LevelA, &rig.editor);

    control.beginGesture();
    EXPECT_TRUE (rig.processor->getParamRecord (TestParam::LevelA).userGesture);
    for (float v : { 0.1f, 0.2f, 0.3f })
        control.setValue (v, true);
    control.endGesture();
    EXPECT_FALSE (rig.processor->getParamRecord (TestParam::LevelA).userGesture);

    EXPECT_EQ (rig.gestures.begins[TestParam::LevelA], 1);
    EXPECT_EQ (rig.gestures.ends[TestParam::LevelA], 1);

    auto& undo = rig.processor->getUndoManager();
    EXPECT_EQ (undo.getUndoDescription(), "Level Knob");
    EXPECT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelA), 0.0f);   // the whole gesture was one step
    EXPECT_FALSE (undo.canUndo());
}

TEST (EditorListener, UnboundControlsSetNothingButStillOpenATransaction)
{
    EditorRig rig;
    PlainControl bound ("Bound"), unbound ("Unbound");
    bound.attachToParameter (TestParam::LevelA, &rig.editor);
    unbound.attachToParameter (TaJuceControl::PARAMETER_INDEX_NONE, &rig.editor);

    unbound.beginGesture();
    unbound.setValue (0.8f, true);
    unbound.endGesture();
    EXPECT_TRUE (rig.gestures.begins.empty());
    EXPECT_TRUE (rig.gestures.ends.empty());
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelA), 0.0f);

    // The unbound control's transaction is the one the next change lands in.
    rig.processor->setParameterValue (TestParam::LevelA, 0.5f, false);
    EXPECT_EQ (rig.processor->getUndoManager().getUndoDescription(), "Unbound");
}

TEST (EditorListener, SwitchingProfilingTurnsEveryItemOnOrOffAndClosesTheMenu)
{
    EditorRig rig;
    rig.processor->setParameterValue (TestParam::ShowBaseMenu, 1.0f, false);
    TaJuceButton profiling ("Profiling");
    profiling.attachToParameter (TestParam::ShowProfiling, &rig.editor);

    click (profiling);
    EXPECT_EQ (rig.processor->profiler.getMode(), 1);
    for (int i = 0; i < rig.processor->profiler.getNumItems(); ++i)
        EXPECT_TRUE (rig.processor->profiler.getItem (i)->isEnabled());
    EXPECT_FLOAT_EQ (rig.value (TestParam::ShowBaseMenu), 0.0f);

    click (profiling);
    EXPECT_EQ (rig.processor->profiler.getMode(), 0);
    for (int i = 0; i < rig.processor->profiler.getNumItems(); ++i)
        EXPECT_FALSE (rig.processor->profiler.getItem (i)->isEnabled());
}

TEST (EditorRefresh, ControlsTakeTheirValuesWithoutTalkingBack)
{
    EditorRig rig;
    PlainControl a ("a"), b ("b");
    b.m_inverted = true;
    a.attachToParameter (TestParam::LevelA, &rig.editor);
    b.attachToParameter (TestParam::LevelB, &rig.editor);
    RecordingListener listener;
    a.addListener (&listener);

    rig.processor->getParamRecord (TestParam::LevelA).value = 0.3f;   // as the host's path stores it
    rig.processor->getParamRecord (TestParam::LevelB).value = 0.2f;
    rig.processor->needsGuiRefresh = true;
    const int handlerCalls = rig.processor->handlerCallsOf (TestParam::LevelA);

    rig.editor.timerCallback();
    EXPECT_FLOAT_EQ (a.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (b.getValue(), 0.8f);
    EXPECT_TRUE (listener.events.empty());
    EXPECT_EQ (rig.processor->handlerCallsOf (TestParam::LevelA), handlerCalls);
    EXPECT_FALSE (rig.processor->needsGuiRefresh);
    EXPECT_FALSE (rig.processor->getParamRecord (TestParam::LevelA).changed);
}

TEST (EditorRefresh, ARefreshAskedForDuringARefreshIsNotLost)
{
    EditorRig rig;
    rig.editor.onRefresh = [&] { rig.processor->needsGuiRefresh = true; };   // another thread's change
    rig.editor.updateGui();
    EXPECT_TRUE (rig.processor->needsGuiRefresh);
}

TEST (EditorRefresh, TheLastReportedParameterIsShownOnce)
{
    EditorRig rig;
    rig.processor->setParameterValue (TestParam::LevelA, 0.5f, false);
    rig.processor->lastReportedParam = TestParam::LevelA;
    rig.editor.shownTexts.clear();
    rig.editor.updateGui();
    EXPECT_EQ (rig.editor.shownTexts, juce::StringArray ("Level A: 0.50"));
    EXPECT_EQ ((int) rig.processor->lastReportedParam, TaJuceControl::PARAMETER_INDEX_NONE);
    rig.editor.updateGui();
    EXPECT_EQ (rig.editor.shownTexts.size(), 1);
}

TEST (EditorReadout, HoverShowsNameAndValueExceptForStepsAndUnreportedParameters)
{
    EditorRig rig;
    struct Case { int index; const char* shown; };
    const Case cases[] = {
        { TestParam::LevelA, "Level A: 0.00" },
        { TestParam::Undo, "Undo" },
        { TestParam::PresetNext, "Next Preset" },
        { TestParam::Routing, nullptr },                         // not reported on change
        { TaJuceControl::PARAMETER_INDEX_NONE, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        rig.editor.shownTexts.clear();
        PlainControl control ("hovered");
        control.attachToParameter (c.index, &rig.editor);
        control.mouseEnter (mouseAt (control, { 1, 1 }));
        if (c.shown != nullptr)
            EXPECT_EQ (rig.editor.shownTexts, juce::StringArray (c.shown));
        else
            EXPECT_TRUE (rig.editor.shownTexts.isEmpty());
    }
}

TEST (EditorTick, NothingHappensWhileTheEditorIsBuiltOrAfterTheProcessorLeft)
{
    EditorRig rig;
    rig.processor->needsGuiRefresh = true;
    const int ticks = rig.editor.alignStateCalls;

    std::atomic<bool> locked { false }, release { false };
    std::thread builder ([&]
    {
        const juce::ScopedLock lock (rig.editor.m_editorLock);   // as a product constructor holds it
        locked = true;
        while (! release.load())
            std::this_thread::yield();
    });
    while (! locked.load())
        std::this_thread::yield();

    rig.editor.timerCallback();
    EXPECT_EQ (rig.editor.alignStateCalls, ticks);
    EXPECT_TRUE (rig.processor->needsGuiRefresh);
    release = true;
    builder.join();

    rig.editor.timerCallback();
    EXPECT_EQ (rig.editor.alignStateCalls, ticks + 1);
    EXPECT_FALSE (rig.processor->needsGuiRefresh);

    rig.editor.detachFromProcessor();
    rig.processor->needsGuiRefresh = true;
    rig.editor.timerCallback();
    EXPECT_EQ (rig.editor.alignStateCalls, ticks + 1);
    EXPECT_EQ (rig.editor.getProcessor(), nullptr);
}

TEST (EditorDisabledScreen, CoversTheEditorOnTopWhileTheInterfaceIsDisabled)
{
    EditorRig rig;
    PlainControl control ("below");
    rig.editor.addAndShowOglChild (&control);
    auto& cover = rig.editor.m_btnScreenDisablePlugin;
    auto& surface = *rig.editor.getOglComponent();
    EXPECT_FALSE (cover.isVisible());

    rig.processor->uiDisabled = true;
    rig.editor.timerCallback();
    EXPECT_TRUE (cover.isVisible());
    EXPECT_EQ (cover.getBounds(), rig.editor.getLocalBounds());
    EXPECT_EQ (surface.getIndexOfChildComponent (&cover), surface.getNumChildComponents() - 1);
    EXPECT_EQ ((juce::Colour) cover.m_stateColours[1], juce::Colours::transparentBlack);
    EXPECT_EQ (surface.getComponentAt (10, 10), &cover);   // the mouse reaches the cover, not the controls

    rig.editor.setSize (300, 200);
    rig.editor.timerCallback();
    EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    rig.processor->uiDisabled = false;
    rig.editor.timerCallback();
    EXPECT_FALSE (cover.isVisible());
    rig.editor.removeOglChild (&control);
}

TEST (EditorF9, ScaledSizeSwingsBetweenOnceAndTwiceTheInitialSize)
{
    const juce::Rectangle<int> display (0, 0, 1280, 1024);
    EXPECT_EQ (TaJuceEditorBase::computeF9ScaledSize (430, 350, 0.0f, display), juce::Point<int> (860, 700));
    EXPECT_EQ (TaJuceEditorBase::computeF9ScaledSize (430, 350, 0.0f, { 0, 0, 800, 600 }), juce::Point<int> (800, 600));

    // 90 steps of 2 degrees reach 180 degrees: back at the initial size.
    float angle = 0.0f;
    for (int i = 0; i < 90; ++i)
        angle = TaJuceEditorBase::advanceF9ScaleAngle (angle);
    const auto size = TaJuceEditorBase::computeF9ScaledSize (430, 350, angle, display);
    EXPECT_NEAR (size.x, 430, 1);
    EXPECT_NEAR (size.y, 350, 1);

    for (int i = 0; i < 90; ++i)
        angle = TaJuceEditorBase::advanceF9ScaleAngle (angle);
    EXPECT_EQ (TaJuceEditorBase::computeF9ScaledSize (430, 350, angle, display), juce::Point<int> (860, 700));
    angle = TaJuceEditorBase::advanceF9ScaleAngle (angle);
    EXPECT_LT (angle, 0.05f);   // past a full turn the phase starts again
    EXPECT_EQ (TaJuceEditorBase::computeF9ScaledSize (0, 0, 1.0f, display), juce::Point<int> (0, 0));
}

TEST (EditorListener, AFinishedEditOfABoundTextEditIsOneHostGesture)
{
    EditorRig rig;
    TaJuceTextEdit edit;
    edit.setName ("Amount");
    edit.setInputMode (1, 0);
    edit.attachToParameter (TestParam::LevelA, &rig.editor);

    edit.modalTextEditorFinished ("250");
    EXPECT_FLOAT_EQ (rig.value (TestParam::LevelA), 0.25f);
    EXPECT_EQ (rig.gestures.begins[TestParam::LevelA], 1);
    EXPECT_EQ (rig.gestures.ends[TestParam::LevelA], 1);
    EXPECT_FALSE (rig.processor->getParamRecord (TestParam::LevelA).userGesture);
    EXPECT_EQ (rig.processor->getUndoManager().getUndoDescription(), "Amount");
}

namespace
{
/** The window a plug-in wrapper holds the editor in, as JUCE's VST2 wrapper does on Linux: it
    tells the host of the editor's new size when the editor changes it, and keeps its own. */
struct WrapperFrame : public juce::Component
{
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            toldHost.push_back (getLocalArea (child, child->getLocalBounds()).getWidth());
    }

    std::vector<int> toldHost;
};
}

TEST (EditorFrame, TheWrappersWindowTakesEachSizeTheEditorTakesAfterTheHostWasTold)
{
    struct Case { const char* what; float scale; int expectedWidth, expectedHeight; };
    const Case cases[] = { { "unscaled", 1.0f, 430, 350 }, { "scaled by the host to 150 %", 1.5f, 645, 525 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        rig.editor.setScaleFactor (c.scale);
        WrapperFrame frame;
        frame.addAndMakeVisible (rig.editor);
        frame.setSize (juce::roundToInt (1270 * c.scale), juce::roundToInt (350 * c.scale));
        rig.editor.setBounds (0, 0, 1270, 350);

        rig.editor.setSize (430, 350);   // fewer channels: narrower
        EXPECT_EQ (frame.getWidth(), c.expectedWidth);
        EXPECT_EQ (frame.getHeight(), c.expectedHeight);
        ASSERT_FALSE (frame.toldHost.empty());
        EXPECT_EQ (frame.toldHost.back(), c.expectedWidth);

        rig.editor.setSize (1270, 350);  // and wider again
        EXPECT_EQ (frame.getWidth(), juce::roundToInt (1270 * c.scale));
        EXPECT_EQ (rig.editor.getBounds().getPosition(), juce::Point<int>());
        frame.removeChildComponent (&rig.editor);
    }
}

TEST (EditorFrame, AParentThatHoldsMoreThanTheEditorKeepsItsSize)
{
    EditorRig rig;
    juce::Component panel, other;
    panel.setSize (800, 600);
    panel.addAndMakeVisible (rig.editor);
    panel.addAndMakeVisible (other);

    rig.editor.setSize (430, 350);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    panel.removeAllChildren();
}
