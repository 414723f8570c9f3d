// What the further controls ask of their surface's frames (no window: the surface's requests are
// read directly): setters of what they draw ask for a frame, the same value again asks for none,
// animations (label fade, marker fade, thumb fade, grip shading) ask while they move, by elapsed
// time and not by frames, and the displays fed without a call (notification hold, peak read-out)
// are found by the editors' polls.
#include "ControlsTestSupport.h"

#include "support/FrameRequests.h"
#include "ta_juce_helpers/analysis/AnalysisTestClock.h"
#include "ta_juce_helpers/controls/debug/TaJuceTestControl.h"
#include "ta_juce_helpers/controls/indicators/TaJuceIndicatorLamp.h"
#include "ta_juce_helpers/controls/indicators/TaJuceLevelBar.h"
#include "ta_juce_helpers/controls/indicators/TaJuceNotificationLabel.h"
#include "ta_juce_helpers/controls/layout/TaJuceConnectionLines.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourPicker.h"
#include "ta_juce_helpers/controls/points/TaJuceMultiPointControl.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowser.h"
#include "ta_juce_helpers/controls/readouts/TaJucePeakReadout.h"
#include "ta_juce_helpers/controls/readouts/TaJuceReadout.h"
#include "ta_juce_helpers/controls/resize/TaJuceResizingBandUser.h"
#include "ta_juce_helpers/controls/slider/TaJuceSlider.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

using namespace ctltest;

namespace
{
/** An editor with one of each further control, drawn through the GL recorder. */
struct FurtherRig
{
    // Builds the processor, then an editor whose setup callback adds each control to the GL
    // surface and configures the label, preset browser and peak source, and finally draws until
    // idle so every test starts with no frame pending.
    FurtherRig()
        : processor (tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false)),
          editor (*processor, [this] (TestEditor& e)
          {
              for (auto* c : children())
              {
                  e.addAndShowOglChild (c);
                  // Every control is 60 by 24, so a pointer at (5, 5) lands inside each of them.
                  c->setSize (60, 24);
              }
              // A 200 ms hold for the label's first state; the notification case advances 250 ms
              // so the hold has ended when the editor's tick polls.
              label.m_holdTimeMs[0] = 200;
              // The close area spans x 0 to 20 and the next area x 30 to 50, so hovering at (5, 5)
              // and then (6, 5) stays on one highlight, while (35, 5) moves to another.
              presets.m_closeRect = { 0, 0, 20, 10 };
              presets.m_nextRect = { 30, 0, 20, 10 };
              source.configure (1.0f, 1.0f, 0.1f, &anatest::ManualAnalysisClock::read);   // 1 a second after 100 ms
              // Resets the peak and then offers -3, so the read-out's first text is "3.0", shown
              // without the sign.
              source.resetPeak();
              source.offer (-3.0f);
              // Attached after the peak is offered, so the constructor's draw already shows the
              // held value and leaves no new content.
              peak.addSource (&source);
          })
    {
        drawUntilIdle();
    }

    // Runs before any member is destroyed, so the source and the children are detached while the
    // editor and the read-out still exist.
    ~FurtherRig()
    {
        peak.removeSource (&source);
        for (auto* c : children())
            editor.removeOglChild (c);
    }

    // One list serves both adding and removing, so the twelve controls are always attached and
    // detached as a set.
    std::vector<TaOglChildComponent*> children()
    {
        return { &label, &lamp, &bar, &points, &slider, &peak, &picker, &lines, &readout, &grip, &testControl, &presets };
    }

    TaOglComponent& surface()   { return *editor.getOglComponent(); }
    // True while anything on the surface has asked for a frame that has not been drawn yet.
    bool wanted()               { return surface().wantsFrame(); }

    /** Blanks, each after stepMs of the control clock, until nothing asks for more (at most
        100); returns the frames drawn. */
    int drawUntilIdle (int stepMs = 20)
    {
        // While this lives, GL calls go to the recorder, so frames can be rendered without a
        // window.
        const TaOglGL::ScopedDispatch route (recorder);
        int frames = 0;
        // The cap of 100 ends an animation that never settles; at the default 20 ms step that is
        // two seconds of control clock, and the caller then still sees wanted() true.
        for (; frames < 100 && wanted(); ++frames)
        {
            surface().renderOpenGL();
            // Time advances after each frame, so the first frame is drawn with no elapsed time.
            clock.advance (stepMs);
        }
        // Drops the recorded calls so they do not pile up across draws.
        recorder.clear();
        return frames;
    }

    /** Frames with the clock standing still: an animation by elapsed time keeps asking. */
    void drawFramesWithoutTime (int frames)
    {
        const TaOglGL::ScopedDispatch route (recorder);
        // Stops early once nothing asks, so a settled surface draws no extra frames.
        for (int i = 0; i < frames && wanted(); ++i)
            surface().renderOpenGL();
        recorder.clear();
    }

    // The control clock drives the animations; the analysis clock separately drives the peak
    // source's hold and decay.
    ManualClock clock;
    anatest::ManualAnalysisClock analysisClock;
    TaOglGLRecorder recorder;
    // Declared before the editor, which takes *processor, and the controls are also declared
    // before it, so all of them exist when its setup callback adds them.
    tatest::TestProcessorPtr processor;
    TaJucePeakLevelSource source;
    TaJuceNotificationLabel label { "Label" };
    TaJuceIndicatorLamp lamp { "Lamp" };
    TaJuceLevelBar bar { "Bar" };
    TaJuceMultiPointControl points { "Points" };
    TaJuceSlider slider { "Slider" };
    TaJucePeakReadout peak { "Peak" };
    TaJuceColourPicker picker { 4, 2 };
    TaJuceConnectionLines lines;
    TaJuceReadout readout { "Readout" };
    TaJuceResizingBandUser grip { nullptr, nullptr };
    TaJuceTestControl testControl { "Test" };
    TaJucePresetBrowser presets { nullptr, nullptr, "Presets" };
    TestEditor editor;
};

// Only x and y are set; every other field keeps its default.
TaJuceMultiPointControl::PointRecord pointAt (float x, float y)
{
    TaJuceMultiPointControl::PointRecord p;
    p.x = x;
    p.y = y;
    return p;
}
}

TEST (FurtherFrames, EverySetterOfWhatIsDrawnAsksForAFrameAndTheSameValueAgainNone)
{
    FurtherRig rig;
    // The constructor's drawUntilIdle must have left no request, otherwise the first step's check
    // would mean nothing.
    ASSERT_FALSE (rig.wanted());

    // Builds a mouse event at (5, 5) in the given control's space.
    const auto at = [] (juce::Component& c) { return mouseAt (c, { 5.0f, 5.0f }); };
    // Each step pairs an action with whether it must ask for a frame; each "same" entry repeats
    // the previous value, and selecting at (11, 10) is expected to hit the marker already selected
    // at (10, 10).
    const std::vector<tatest::FrameRequestStep> steps = {
        { "a notification shown", [&] { rig.label.showText ("Saved"); }, true },
        { "the notification's state", [&] { rig.label.setStateIndex (2); }, true },
        { "the same state", [&] { rig.label.setStateIndex (2); }, false },
        { "the lamp lit", [&] { rig.lamp.setValue (1.0f, false); }, true },
        { "the level bar's value", [&] { rig.bar.setValue (0.5f, false); }, true },
        { "the level bar's range", [&] { rig.bar.setRange (0, 1000); }, true },
        { "the same range", [&] { rig.bar.setRange (0, 1000); }, false },
        { "a marker added", [&] { rig.points.addPoint (pointAt (10.0f, 10.0f)); }, true },
        { "a marker selected", [&] { rig.points.selectPointAt (10.0f, 10.0f); }, true },
        { "the same marker", [&] { rig.points.selectPointAt (11.0f, 10.0f); }, false },
        { "the slider hovered", [&] { rig.slider.mouseEnter (at (rig.slider)); }, true },
        { "a peak source removed", [&] { rig.peak.removeSource (&rig.source); }, true },
        { "a peak source added", [&] { rig.peak.addSource (&rig.source); }, true },
        { "the pointer over the colour grid", [&] { rig.picker.mouseMove (at (rig.picker)); }, true },
        { "the pointer off the colour grid", [&] { rig.picker.mouseExit (at (rig.picker)); }, true },
        { "a connected component", [&] { rig.lines.addComponent (&rig.lamp); }, true },
        { "the connections' reference", [&] { rig.lines.setReference (&rig.bar); }, true },
        { "the read-out's alphas", [&] { rig.readout.setValueAlphas (0.8f, 0.3f); }, true },
        { "the resize grip hovered", [&] { rig.grip.mouseEnter (at (rig.grip)); }, true },
        { "the test control's pointer", [&] { rig.testControl.mouseMove (at (rig.testControl)); }, true },
        { "the preset list's highlight", [&] { rig.presets.updateHover ({ 5, 5 }); }, true },
        { "the same highlight", [&] { rig.presets.updateHover ({ 6, 5 }); }, false },
        { "another highlight", [&] { rig.presets.updateHover ({ 35, 5 }); }, true },
        { "the pointer off the preset list", [&] { rig.presets.mouseExit (at (rig.presets)); }, true },
    };
    // drawUntilIdle is passed as the way to settle any pending request between steps.
    tatest::expectFrameRequests (rig.surface(), steps, [&] { rig.drawUntilIdle(); });
}

TEST (FurtherFrames, AnimationsAskWhileTheyMoveByElapsedTimeThenStop)
{
    struct Case
    {
        const char* what;
        std::function<void (FurtherRig&)> start;
    };
    const Case cases[] = {
        { "a marker fading back after another is selected", [] (FurtherRig& r)
          {
              r.points.addPoint (pointAt (10.0f, 10.0f));
              r.points.addPoint (pointAt (40.0f, 10.0f));
              r.points.selectPointAt (10.0f, 10.0f);
              r.drawUntilIdle();
              // Selecting the second marker leaves the first to fade back; the draw before it lets
              // the first selection's own change settle.
              r.points.selectPointAt (40.0f, 10.0f);
          } },
        { "the slider's thumb and fill after the pointer left", [] (FurtherRig& r)
          {
              r.slider.mouseEnter (mouseAt (r.slider, { 5.0f, 5.0f }));
              r.drawUntilIdle();
              r.slider.mouseExit (mouseAt (r.slider, { 5.0f, 5.0f }));
          } },
        { "the resize grip shading in", [] (FurtherRig& r) { r.grip.mouseEnter (mouseAt (r.grip, { 5.0f, 5.0f })); } },
        { "a notification fading after its hold", [] (FurtherRig& r)
          {
              r.label.showText ("Saved");
              r.drawUntilIdle();
              // 250 ms is past the 200 ms hold set in the rig.
              r.clock.advance (250);
              r.editor.timerCallback();   // the editors' tick polls the label
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FurtherRig rig;
        c.start (rig);
        // Each start must leave the surface asking, or the checks below would pass trivially.
        ASSERT_TRUE (rig.wanted());

        // Frames with no time passing move nothing, so the animation keeps asking.
        rig.drawFramesWithoutTime (30);
        EXPECT_TRUE (rig.wanted());

        // With time passing it ends and asks for nothing more.
        const int frames = rig.drawUntilIdle();
        // More than one frame shows the animation is spread over elapsed time instead of finishing
        // in a single frame.
        EXPECT_GT (frames, 1);
        EXPECT_FALSE (rig.wanted());
    }
}

TEST (FurtherFrames, TheResizeGripShadesByElapsedTimeWhateverTheFrameRate)
{
    float levels[2] {};
    const int stepsMs[2] = { 10, 50 };
    for (int i = 0; i < 2; ++i)
    {
        FurtherRig rig;
        rig.grip.mouseEnter (mouseAt (rig.grip, { 5.0f, 5.0f }));
        const TaOglGL::ScopedDispatch route (rig.recorder);
        rig.surface().renderOpenGL();   // the first frame after the pointer came takes no step
        // Both rates cover 100 ms: ten steps of 10 ms, or two steps of 50 ms.
        for (int elapsed = 0; elapsed < 100; elapsed += stepsMs[i])
        {
            rig.clock.advance (stepsMs[i]);
            rig.surface().renderOpenGL();
        }
        levels[i] = rig.grip.m_gripLevel;
    }
    EXPECT_NEAR (levels[0], 0.18f, 1.0e-4f);   // 100 ms: six steps of 0.03
    // Equal levels at both step sizes show that shading depends on elapsed time, not on the number
    // of frames.
    EXPECT_NEAR (levels[1], levels[0], 1.0e-4f);
}

TEST (FurtherFrames, ThePeakReadoutIsPolledWhileItsHeldPeakDecays)
{
    FurtherRig rig;
    ASSERT_EQ (rig.peak.getText (0), "3.0");
    EXPECT_FALSE (rig.peak.hasNewContent());

    struct Step { const char* what; int advanceMs; bool changes; const char* shown; };
    // The hold is 100 ms: 90 ms is still inside it; 200 ms total is 100 ms past it at 1 a second,
    // giving -3.1; 5 ms more is -3.105, which still reads "3.1".
    const Step steps[] = {
        { "still held", 90, false, "3.0" },
        { "decaying by 1 a second", 110, true, "3.1" },   // 100 ms past the hold: -3.1
        { "less than a tenth later", 5, false, "3.1" },
        { "far below the floor", 200000, true, "-" },
        { "the floor holds still", 20000, false, "-" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        // Only the analysis clock moves, so any change comes from the source's decay and not from
        // a control animation.
        rig.analysisClock.advance (s.advanceMs);
        // New content is found from the source's decayed value itself, before any poll.
        EXPECT_EQ (rig.peak.hasNewContent(), s.changes);
        rig.editor.timerCallback();   // the editors' tick polls
        // The poll alone makes the surface ask for a frame, and only when the text changed.
        EXPECT_EQ (rig.wanted(), s.changes);
        rig.drawUntilIdle();
        EXPECT_EQ (rig.peak.getText (0), s.shown);
        // Drawing consumes the new content, so the next step starts clean.
        EXPECT_FALSE (rig.peak.hasNewContent());
    }

    // A new peak from the feeder is found by the next poll.
    rig.source.offer (-1.0f);
    // -1 is above the decayed value, so it becomes the new peak and reads "1.0".
    rig.editor.timerCallback();
    EXPECT_TRUE (rig.wanted());
    rig.drawUntilIdle();
    EXPECT_EQ (rig.peak.getText (0), "1.0");
}
