// What the controls ask of their surface's frames (no window: the surface's requests are read
// directly): every setter of what a control draws asks for a frame, the same value again asks
// for none, fades ask for frames while they run, and an idle editor's ticks ask for nothing.
#include "ControlsTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceDragControl.h"
#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"
#include "ta_juce_helpers/controls/TaJuceScalableButton.h"
#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"
#include "ta_juce_helpers/controls/TaJuceTextEdit.h"
#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

using namespace ctltest;

namespace
{
/** An editor with one control of each kind, drawn through the GL recorder. */
struct ControlsRig
{
    ControlsRig()
        : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
          editor (*processor, [this] (TestEditor& e)
          {
              for (auto* c : std::initializer_list<TaJuceControl*> { &button, &rounded, &scalable, &knob, &field, &selector })
              {
                  e.addAndShowOglChild (c);
                  c->setSize (60, 24);
              }
              button.m_drawBorder = true;
              selector.setItems ({ "One", "Two" }, 0);
              field.setText ("Text");
          })
    {
        drawUntilIdle();
    }

    ~ControlsRig()
    {
        for (auto* c : std::initializer_list<TaOglChildComponent*> { &button, &rounded, &scalable, &knob, &field, &selector })
            editor.removeOglChild (c);
    }

    TaOglComponent& surface()   { return *editor.getOglComponent(); }
    bool wanted()               { return surface().wantsFrame(); }

    /** Blanks with time passing (fades run on the control clock) until nothing asks for more. */
    void drawUntilIdle()
    {
        const TaOglGL::ScopedDispatch route (recorder);
        for (int blank = 0; blank < 50 && wanted(); ++blank)
        {
            surface().renderOpenGL();
            clock.advance (20);
        }
        recorder.clear();
    }

    ManualClock clock;
    TaOglGLRecorder recorder;
    tatest::TestProcessorPtr processor;
    TaJuceButton button { "Button" };
    TaJuceRoundedButton rounded { "Rounded", 6, 0 };
    TaJuceScalableButton scalable { "Scalable" };
    TaJuceDragControl knob { "Knob" };
    TaJuceTextEdit field;
    TaJuceSelectorControl selector;
    TestEditor editor;
};
}

TEST (ControlFrames, FramesDrawnWithoutAContextJudgeNoDriver)
{
    // The recorder stands in for OpenGL: there is no driver to judge. (A warning box posted
    // from such frames would open in whichever test runs the message loop next; without a
    // display, it crashes the process.)
    ControlsRig rig;
    rig.surface().requestFrame();
    rig.drawUntilIdle();
    EXPECT_EQ (TaOglDriverCheck::getCheckedDriver(), juce::String());
}

TEST (ControlFrames, EverySetterOfWhatIsDrawnAsksForAFrameAndTheSameValueAgainNone)
{
    ControlsRig rig;
    ASSERT_FALSE (rig.wanted());

    const juce::Image image (juce::Image::ARGB, 4, 4, true);
    struct Setter { const char* what; std::function<void()> set; bool asks; };
    const Setter setters[] = {
        { "value", [&] { rig.button.setValue (1.0f, false); }, true },
        { "the same value", [&] { rig.button.setValue (1.0f, false); }, false },
        { "lock", [&] { rig.button.setLocked (true); }, true },
        { "the same lock", [&] { rig.button.setLocked (true); }, false },
        { "hidden", [&] { rig.field.setVisible (false); }, true },
        { "hidden again", [&] { rig.field.setVisible (false); }, false },
        { "shown", [&] { rig.field.setVisible (true); }, true },
        { "disabled", [&] { rig.knob.setEnabled (false); }, true },
        { "state colour", [&] { rig.button.setStateColour (juce::Colours::red, 4); }, true },
        { "the same state colour", [&] { rig.button.setStateColour (juce::Colours::red, 4); }, false },
        { "text colour", [&] { rig.button.setTextColour (juce::Colours::blue, 1); }, true },
        { "caption", [&] { rig.button.setText ("Go", 4); }, true },
        { "image", [&] { rig.button.setImage (image, 0); }, true },
        { "icon", [&] { rig.button.setIcon (image, 4); }, true },
        { "background colour", [&] { rig.knob.setBackgroundColour (juce::Colours::green); }, true },
        { "font", [&] { rig.knob.setFont (rig.surface().getFont (0)); }, true },
        { "text colour of the font", [&] { rig.knob.setTextColourOfFont (juce::Colours::yellow); }, true },
        { "justification", [&] { rig.knob.setJustification (0); }, true },
        { "rounded colours", [&] { rig.rounded.setBackgroundColours (juce::Colours::red, juce::Colours::blue, true); }, true },
        { "rounded images", [&] { rig.rounded.setImages (image); }, true },
        { "scalable state colour (its mesh)", [&] { rig.scalable.setStateColour (juce::Colours::orange, 0); }, true },
        { "text of a text edit", [&] { rig.field.setText ("Other"); }, true },
        { "selector items", [&] { rig.selector.setItems ({ "One", "Two", "Three" }, 0); }, true },
        { "selector item colour", [&] { rig.selector.setItemColour (1, juce::Colours::red); }, true },
        { "selector prefix", [&] { rig.selector.setPrefix ("Group "); }, true },
        { "selector custom text", [&] { rig.selector.setCustomText (true, "Custom"); }, true },
        { "the pointer comes (hover fade)", [&] { rig.rounded.mouseEnter (mouseAt (rig.rounded, { 2.0f, 2.0f })); }, true },
        { "the pointer goes", [&] { rig.rounded.mouseExit (mouseAt (rig.rounded, { 2.0f, 2.0f })); }, true },
    };
    for (const auto& s : setters)
    {
        SCOPED_TRACE (s.what);
        rig.drawUntilIdle();
        ASSERT_FALSE (rig.wanted());
        s.set();
        EXPECT_EQ (rig.wanted(), s.asks);
    }
}

TEST (ControlFrames, FadesAskForFramesWhileTheyRunThenStop)
{
    ControlsRig rig;
    const TaOglGL::ScopedDispatch route (rig.recorder);

    // The border fades to its hover colour over 100 ms: frames while it runs, none after.
    rig.button.m_borderFade.fadeTo (juce::Colours::white, 100);
    rig.button.requestFrame();
    int framesDrawn = 0;
    for (int blank = 0; blank < 40 && rig.wanted(); ++blank)
    {
        rig.surface().renderOpenGL();
        ++framesDrawn;
        rig.clock.advance (20);
    }
    EXPECT_EQ (framesDrawn, 6);   // at 0, 20, 40, 60, 80 ms running, and the one at 100 ms that ends it
    EXPECT_FALSE (rig.wanted());

    // A blinking button: frames while it blinks.
    rig.button.m_blinkPeriodMs = 200;
    rig.button.m_blinking = true;
    rig.button.requestFrame();
    rig.surface().renderOpenGL();
    EXPECT_TRUE (rig.wanted());
    rig.button.m_blinking = false;
    rig.button.requestFrame();
    for (int blank = 0; blank < 3 && rig.wanted(); ++blank)
        rig.surface().renderOpenGL();   // (the frame that swaps the images back asks for one more)
    EXPECT_FALSE (rig.wanted());
}

TEST (ControlFrames, AnIdleEditorsTicksAskForNothing)
{
    ControlsRig rig;
    for (int tick = 0; tick < 20; ++tick)
        rig.editor.timerCallback();
    EXPECT_FALSE (rig.wanted());

    // A full refresh the processor asks for is drawn.
    rig.processor->needsGuiRefresh = true;
    rig.editor.timerCallback();
    EXPECT_TRUE (rig.wanted());
}
