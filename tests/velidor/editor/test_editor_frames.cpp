// What the alignment editors ask of their surfaces' frames, without a window: editors that
// nothing happens to ask for none, however many ticks pass; whatever changes what they show
// (values, names, the report, a calculation, audio reaching a lamp) asks for one.
#include "EditorTestSupport.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

using namespace edtest;
using namespace VelidorParam;

namespace
{
/** The control clock, stepped by hand (colour fades run on it). */
struct SteppedControlClock
{
    SteppedControlClock()   { now() = juce::Time::currentTimeMillis(); ta::setControlClockForTesting (&read); }
    ~SteppedControlClock()  { ta::setControlClockForTesting (nullptr); }
    void advance (juce::int64 ms)   { now() += ms; }

    static std::atomic<juce::int64>& now()  { static std::atomic<juce::int64> t { 0 }; return t; }
    static juce::int64 read() noexcept      { return now().load(); }
};

/** Eight mono instances of one group, each with its editor open and settled, and every fade
    of their controls over. */
struct IdleGroup
{
    IdleGroup()
    {
        for (int i = 0; i < 8; ++i)
            rig.add (1, 0, "Track " + juce::String (i + 1));
        for (size_t i = 0; i < 8; ++i)
            rig.open (i);
        for (int round = 0; round < 3; ++round)
        {
            rig.tickProcessors();
            rig.settle();
        }
        drawAll();
    }

    /** The blanks of every surface draw the frames asked for (through the GL recorder: the
        editors are not on a display), with time passing, until no animation asks for more
        (a colour fade lasts 100 ms). */
    void drawAll()
    {
        const TaOglGL::ScopedDispatch route (recorder);
        for (int blank = 0; blank < 20 && ! editorsWantingFrames().empty(); ++blank)
        {
            for (size_t i = 0; i < 8; ++i)
            {
                auto& surface = rig.editor (i).m_oglComponent;
                if (surface.wantsFrame())
                    surface.renderOpenGL();
            }
            clock.advance (50);
        }
        recorder.clear();
    }

    /** The 50 ms and 30 ms ticks of every instance and editor (or of the editors alone), a
        few times. */
    void tick (int rounds, bool processorsToo = true)
    {
        for (int round = 0; round < rounds; ++round)
        {
            if (processorsToo)
                rig.tickProcessors();
            rig.tickEditors();
        }
    }

    std::vector<int> editorsWantingFrames()
    {
        std::vector<int> wanting;
        for (size_t i = 0; i < 8; ++i)
            if (rig.editor (i).m_oglComponent.wantsFrame())
                wanting.push_back ((int) i);
        return wanting;
    }

    SteppedControlClock clock;
    EditorRig rig;
    TaOglGLRecorder recorder;
};

const std::vector<int> everyEditor { 0, 1, 2, 3, 4, 5, 6, 7 };
}

TEST (EditorFrames, IdleEditorsAskForNoFrameWhateverTheTicks)
{
    IdleGroup group;
    group.tick (30);
    EXPECT_EQ (group.editorsWantingFrames(), std::vector<int>());
}

TEST (EditorFrames, WhatChangesWhatTheEditorsShowAsksForAFrame)
{
    IdleGroup group;
    auto& rig = group.rig;

    struct Change { const char* what; std::function<void()> make; std::vector<int> editors; bool processorsTick = true; };
    const Change changes[] = {
        { "silence at one instance: its lamps stay dark", [&]
          {
              juce::AudioBuffer<float> block (1, 512);
              block.clear();
              juce::MidiBuffer midi;
              rig[2].processBlock (block, midi);
          }, {} },
        { "a delay set by the host", [&] { rig[3].setParameterValue (DelayAmountL, 0.001f, false); }, everyEditor },
        { "a polarity set in one editor", [&] { rig.editor (5).getStrip (2)->m_btnPolarity.setValue (1.0f, true); }, everyEditor },
        { "the group renamed", [&]
          {
              VelidorProcessor::setGroupNameByIndex (0, "Drums");
              VelidorProcessor::notifyGroupNamesChanged();
          }, everyEditor },
        { "a track renamed in one editor", [&]
          {
              auto& entry = rig.editor (3).getStrip (6)->m_txtTrackName;
              entry.m_modalTextEditor.m_originalText = entry.getText();
              entry.modalTextEditorFinished ("Room");
          }, everyEditor },
        { "the report of channels without correlation", [&] { rig[1].setShowNoCorrelationReport (true); }, everyEditor },
        { "a calculation that includes instance 1 (its busy icon turns; the instances' timers stand still)",
          [&] { rig[0].getCapture().setCalculating (1); }, { 0 }, false },
        { "audio above -40 dB at one instance (its lamp in every editor)", [&]
          {
              juce::AudioBuffer<float> block (1, 512);
              for (int s = 0; s < 512; ++s)
                  block.setSample (0, s, 0.5f);
              juce::MidiBuffer midi;
              rig[4].processBlock (block, midi);
          }, everyEditor },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        group.drawAll();
        change.make();
        group.tick (3, change.processorsTick);
        EXPECT_EQ (group.editorsWantingFrames(), change.editors);
    }

    rig[0].getCapture().setCalculating (0);
}

TEST (EditorFrames, AnEditorWhoseStripsScrollIdlesAndAScrollAsksForAFrame)
{
    IdleGroup group;
    auto& editor = group.rig.editor (0);
    editor.setMaximumWidth (500);   // eight strips do not fit: they scroll
    for (int round = 0; round < 3; ++round)
    {
        group.rig.tickProcessors();
        group.rig.settle();
    }
    ASSERT_TRUE (editor.areStripsScrolling());
    group.drawAll();

    group.tick (30);
    EXPECT_EQ (group.editorsWantingFrames(), std::vector<int>());

    editor.m_stripArea.setOffset (editor.m_stripArea.getOffset() + 40);
    EXPECT_EQ (group.editorsWantingFrames(), std::vector<int> { 0 });
}
