// The product's whole job: capture, correlation, results, and the delay and polarity stage.
#include "velidor/support/VelidorTestSupport.h"
#include "support/AlignmentRig.h"

#include <thread>

using namespace VelidorParam;
using tatest::AlignmentRig;
using tatest::ChannelFeed;

namespace
{
void putInGroup (VelidorProcessor& p, int group)
{
    p.setParameterValue (MyGroupID, ta::encodeParamChoice (group), false);
}

void pressAlign (VelidorProcessor& p)   { p.setParameterValue (CalculateAlignment, 1.0f, false); }
void pressCancel (VelidorProcessor& p)  { p.setParameterValue (CancelAlignment, 1.0f, false); }

/** Runs an alignment of instance 0's group to its end. */
bool alignAndWait (AlignmentRig& rig, int maxSeconds = 12)
{
    pressAlign (rig[0]);
    const int maxCycles = (int) (rig.sampleRate * maxSeconds / rig.blockSize);
    // Capture first (five seconds of host time), then the worker and the result tick.
    if (! rig.runUntil ([&] { return rig[0].isCaptureComplete() || rig[0].getCalculating() != 0
                                     || rig[0].getParamRecord (CalculateAlignment).value == 0.0f; }, maxCycles))
        return false;
    return rig.runUntil ([&] { return rig.allSettled(); }, maxCycles * 20);
}
} // namespace

//==============================================================================
struct EndToEndCase
{
    const char* name;
    std::vector<std::vector<ChannelFeed>> instances;   // instance 0 channel 0 is the reference
};

class AlignmentEndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P (AlignmentEndToEnd, OutputsOfTheGroupBecomeIdentical)
{
    const auto& param = GetParam();
    AlignmentRig rig;

    for (auto& feeds : param.instances)
        putInGroup (rig.add (feeds), 0);
    ASSERT_TRUE (VelidorProcessor::setGroupReference (&rig[0], 0) || rig[0].getParamRecord (GroupReference).value == 0.001f);

    ASSERT_TRUE (alignAndWait (rig));

    // Every channel's delay lines it up with the latest one; inverted channels are flipped.
    int latest = 0;
    for (auto& feeds : param.instances)
        for (auto& f : feeds)
            latest = juce::jmax (latest, f.offset);

    for (size_t i = 0; i < param.instances.size(); ++i)
        for (size_t c = 0; c < param.instances[i].size(); ++c)
        {
            SCOPED_TRACE ("instance " + juce::String ((int) i) + " channel " + juce::String ((int) c));
            EXPECT_EQ (rig.delayOf (i, (int) c), latest - param.instances[i][c].offset);
            // Polarity is relative to the reference channel.
            EXPECT_EQ (rig.invertedOf (i, (int) c), param.instances[i][c].sign != param.instances[0][0].sign);
        }
    EXPECT_TRUE (VelidorProcessor::getUncorrelatedTracks().isEmpty());

    // After the crossfade (9999 samples) and the gain ramps every output is the same signal.
    rig.head.playing = true;
    for (int i = 0; i < 12000 / rig.blockSize + 2; ++i)
        rig.cycle();
    rig.keepOutput = true;
    for (int i = 0; i < 16; ++i)
        rig.cycle();

    const auto& reference = rig.outputs[0][0];
    ASSERT_EQ (reference.size(), (size_t) (16 * rig.blockSize));
    for (size_t i = 0; i < rig.outputs.size(); ++i)
        for (size_t c = 0; c < rig.outputs[i].size(); ++c)
            EXPECT_TRUE (tatest::bitIdentical (rig.outputs[i][c].data(), reference.data(), (int) reference.size()))
                << "instance " << i << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P (Groups, AlignmentEndToEnd, ::testing::Values (
    EndToEndCase { "TwoMonoLater",      { { { 0 } }, { { 120 } } } },
    EndToEndCase { "TwoMonoEarlier",    { { { 120 } }, { { 0 } } } },
    EndToEndCase { "MonoInverted",      { { { 0 } }, { { 700, -1.0f } }, { { 2500 } } } },
    EndToEndCase { "StereoAndMono",     { { { 300 }, { 1800, -1.0f } }, { { 0 } }, { { 3000 }, { 40 } } } },
    EndToEndCase { "ReferenceLatest",   { { { 3500, -1.0f } }, { { 100 } }, { { 0 }, { 2200 } } } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Alignment, UncorrelatedChannelsAreListedAndZeroed)
{
    AlignmentRig rig;
    putInGroup (rig.add ({ { 0 } }), 0);
    auto& b = rig.add ({ { 200 }, { 0, 1.0f, 77u } });   // right channel hears something else
    putInGroup (b, 0);
    auto& c = rig.add ({ { 0, 1.0f, 0u, true } });         // a silent microphone
    putInGroup (c, 0);

    // Start from non-zero values: not-found channels return to zero delay and normal polarity.
    b.setParameterValue (DelayAmountR, 500.0f / 240000.0f, false);
    b.setParameterValue (PolarityR, 1.0f, false);

    ASSERT_TRUE (alignAndWait (rig));

    EXPECT_EQ (rig.delayOf (1, 0), 0);
    EXPECT_EQ (rig.delayOf (0, 0), 200);
    EXPECT_EQ (rig.delayOf (1, 1), 0);
    EXPECT_FALSE (rig.invertedOf (1, 1));
    EXPECT_EQ (rig.delayOf (2, 0), 0);

    const auto listed = VelidorProcessor::getUncorrelatedTracks();
    EXPECT_TRUE (listed.contains (b.getTrackName() + "[R]")) << listed.joinIntoString (", ").toStdString();
    EXPECT_TRUE (listed.contains (c.getTrackName())) << listed.joinIntoString (", ").toStdString();
    EXPECT_EQ (listed.size(), 2);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE (rig[i].getShowNoCorrelationReport());
}

TEST (Alignment, AlignPressedBetweenInstancesOfOneHostCycle)
{
    // The instances before the press start capturing one host cycle later than those after it;
    // the play head's positions put them back on one timeline.
    AlignmentRig rig;
    for (int offset : { 0, 900, 2600 })
        putInGroup (rig.add ({ { offset } }), 0);

    rig.cycle ([&] (size_t i) { if (i == 1) pressAlign (rig[0]); });
    ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 4000));

    EXPECT_EQ (rig.delayOf (0, 0), 2600);
    EXPECT_EQ (rig.delayOf (1, 0), 1700);
    EXPECT_EQ (rig.delayOf (2, 0), 0);
}

TEST (Alignment, CaptureLengthAndEndOfCapture)
{
    struct Case { double rate; int block; int expected; };
    const Case cases[] = { { 48000.0, 512, 240000 }, { 44100.5, 1000, 220500 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        AlignmentRig rig (c.rate, c.block);
        putInGroup (rig.add ({ { 0 } }), 0);
        EXPECT_EQ (rig[0].getCapture().getBufferLength(), c.expected);

        pressAlign (rig[0]);
        const int blocksToFill = (c.expected + c.block - 1) / c.block;
        for (int i = 0; i < blocksToFill - 1; ++i)
            rig.cycle();
        EXPECT_LT (rig[0].getCapturedSamples(), c.expected);
        EXPECT_NE (rig[0].getParamRecord (CalculateAlignment).value, 0.0f);

        rig.cycle();
        EXPECT_EQ (rig[0].getCapturedSamples(), c.expected);   // the last block was cut to fit
        rig.tick();
        EXPECT_EQ (rig[0].getParamRecord (CalculateAlignment).value, 0.0f);   // within one tick
        pressCancel (rig[0]);
        EXPECT_TRUE (rig.runUntil ([&] { return ! VelidorProcessor::coordinator().isCalculating(); }, 20000));
    }
}

TEST (Alignment, NothingIsCapturedWhileTheHostIsStopped)
{
    AlignmentRig rig;
    putInGroup (rig.add ({ { 0 } }), 0);
    rig.head.playing = false;

    pressAlign (rig[0]);
    for (int i = 0; i < 200; ++i)
        rig.cycle();

    EXPECT_EQ (rig[0].getCapturedSamples(), 0);
    EXPECT_NE (rig[0].getParamRecord (CalculateAlignment).value, 0.0f);   // the editor shows "Waiting..."
    EXPECT_TRUE (rig[0].isCaptureArmed());
    pressCancel (rig[0]);
    EXPECT_TRUE (rig.alignmentIdle (0));
}

TEST (Alignment, CancelWhileCapturingAndWhileCalculating)
{
    AlignmentRig rig;
    putInGroup (rig.add ({ { 0 } }), 0);
    putInGroup (rig.add ({ { 60 } }), 0);

    pressAlign (rig[0]);
    for (int i = 0; i < 40; ++i)
        rig.cycle();
    EXPECT_GT (rig[1].getCapturedSamples(), 0);
    pressCancel (rig[1]);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE (rig.alignmentIdle (i));
    const int captured = rig[0].getCapturedSamples();
    rig.cycle();
    EXPECT_EQ (rig[0].getCapturedSamples(), captured);

    // Cancel during the calculation clears the flags; the results still arrive (Cancel keeps
    // what was being calculated).
    pressAlign (rig[0]);
    ASSERT_TRUE (rig.runUntil ([&] { return rig[0].getCalculating() != 0; }, 4000));
    pressCancel (rig[0]);
    EXPECT_EQ (rig[0].getCalculating(), 0);
    EXPECT_EQ (rig[1].getCalculating(), 0);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 40000));
    EXPECT_EQ (rig.delayOf (0, 0), 60);
}

TEST (Alignment, AlignInAnotherGroupMakesARunningCalculationStale)
{
    AlignmentRig rig;
    putInGroup (rig.add ({ { 0 } }), 0);
    putInGroup (rig.add ({ { 80 } }), 0);
    putInGroup (rig.add ({ { 0 } }), 1);

    pressAlign (rig[0]);
    ASSERT_TRUE (rig.runUntil ([&] { return rig[0].getCalculating() != 0; }, 4000));
    pressAlign (rig[2]);   // group 1: group 0 is cancelled, the running results are stale
    ASSERT_TRUE (rig.runUntil ([&] { return ! VelidorProcessor::coordinator().isCalculating() && ! rig[0].isCalculationStarted(); }, 40000));
    EXPECT_EQ (rig.delayOf (0, 0), 0);
    EXPECT_EQ (rig.delayOf (1, 0), 0);
    pressCancel (rig[2]);
}

TEST (Alignment, InstanceDestroyedDuringTheCalculation)
{
    for (size_t victim : { (size_t) 0, (size_t) 2 })
    {
        SCOPED_TRACE ((int) victim);
        AlignmentRig rig;
        putInGroup (rig.add ({ { 0 } }), 0);
        putInGroup (rig.add ({ { 90 } }), 0);
        putInGroup (rig.add ({ { 30 } }), 0);

        pressAlign (rig[0]);
        ASSERT_TRUE (rig.runUntil ([&] { return rig[1].getCalculating() != 0; }, 4000));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        rig.processors[victim].reset();   // the first instance waits for (and stops) its worker
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);

        rig.runUntil ([&] { auto* f = VelidorProcessor::getFirstRegisteredInstance();
                            return f != nullptr && ! f->isCalculationStarted() && ! VelidorProcessor::coordinator().isCalculating()
                                   && rig.alignmentIdle (1); }, 40000);
        EXPECT_TRUE (rig.alignmentIdle (1));
    }
}

// The coordinator's view of each group follows its instances: capturing while armed,
// calculating from the end of the capture until the results are applied, idle otherwise.
TEST (Alignment, GroupStatesFollowCaptureAndCalculation)
{
    using State = VelidorAlignmentCoordinator::GroupState;
    auto& coordinator = VelidorProcessor::coordinator();

    AlignmentRig rig;
    putInGroup (rig.add ({ { 0 } }), 0);
    putInGroup (rig.add ({ { 70 } }), 0);
    putInGroup (rig.add ({ { 0 } }), 1);
    EXPECT_EQ (coordinator.getGroupState (0), State::idle);

    pressAlign (rig[0]);
    EXPECT_EQ (coordinator.getGroupState (0), State::capturing);
    EXPECT_EQ (coordinator.getGroupState (1), State::idle);

    ASSERT_TRUE (rig.runUntil ([&] { return rig[1].getCalculating() != 0; }, 4000));
    EXPECT_EQ (coordinator.getGroupState (0), State::calculating);
    EXPECT_EQ (coordinator.getGroupState (1), State::idle);

    ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 40000));
    EXPECT_EQ (coordinator.getGroupState (0), State::idle);
    EXPECT_EQ (rig.delayOf (0, 0), 70);
}

// The first registered instance drives the process's one worker. When it leaves while another
// group is being calculated, that calculation is stopped and dropped, and the next instance
// calculates the group again from the captures that are still complete.
TEST (Alignment, TheNextInstanceTakesOverTheWorkerWhenTheFirstLeaves)
{
    AlignmentRig rig;
    putInGroup (rig.add ({ { 0 } }), 1);     // the first registered instance, not aligning
    putInGroup (rig.add ({ { 0 } }), 0);
    putInGroup (rig.add ({ { 90 } }), 0);

    pressAlign (rig[1]);
    ASSERT_TRUE (rig.runUntil ([&] { return rig[2].getCalculating() != 0; }, 4000));
    ASSERT_TRUE (rig[0].isCalculationStarted());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.processors[0].reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_FALSE (VelidorProcessor::coordinator().isCalculating());
    ASSERT_EQ (VelidorProcessor::getFirstRegisteredInstance(), &rig[1]);

    ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled() && rig.delayOf (1, 0) != 0; }, 40000));
    EXPECT_EQ (rig.delayOf (1, 0), 90);
    EXPECT_EQ (rig.delayOf (2, 0), 0);
    EXPECT_TRUE (VelidorProcessor::getUncorrelatedTracks().isEmpty());
}

TEST (Alignment, HostAutomationOffTheMessageThreadIsDeferredToTheTimer)
{
    AlignmentRig rig;
    putInGroup (rig.add ({ { 0 }, { 0 } }), 0);
    auto& p = rig[0];
    p.setChannelValuesChanged (false);

    std::thread automation ([&] { p.getHostParameterObject (PolarityR)->setValue (1.0f); });
    automation.join();
    EXPECT_FALSE (p.getChannelValuesChanged());   // the flags wait for the timer
    rig.tick();
    EXPECT_TRUE (p.getChannelValuesChanged());

    // The gain target is set at once: the next blocks ramp the right channel to -1.
    rig.keepOutput = true;
    for (int i = 0; i < 4; ++i)
        rig.cycle();
    const auto& right = rig.outputs[0][1];
    juce::AudioBuffer<float> in (2, rig.blockSize);
    rig.fill (0, in, rig.head.samplePosition - rig.blockSize);
    EXPECT_EQ (right[right.size() - 1], -in.getSample (1, rig.blockSize - 1));
}

//==============================================================================
TEST (AlignmentStress, AlignAndCancelWhileEveryInstanceRunsOnItsOwnThread)
{
    tatest::ensureMessageManager();
    AlignmentRig rig (8000.0, 128);
    for (int i = 0; i < 4; ++i)
        putInGroup (rig.add ({ { i * 37 } }), i % 2);

    std::atomic<bool> stop { false };
    std::atomic<juce::int64> position { AlignmentRig::startPosition };
    std::vector<std::thread> audio;
    for (size_t i = 0; i < rig.processors.size(); ++i)
        audio.emplace_back ([&, i]
        {
            juce::AudioBuffer<float> b (1, rig.blockSize);
            juce::MidiBuffer midi;
            juce::int64 pos = position.load();
            while (! stop)
            {
                rig.fill (i, b, pos);
                rig.processors[i]->processBlock (b, midi);
                pos += rig.blockSize;
            }
        });

    juce::Random random (42);
    const auto until = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        auto& p = rig[(size_t) random.nextInt (4)];
        if (random.nextInt (3) == 0)
            pressCancel (p);
        else
            pressAlign (p);
        rig.tick();
        juce::Thread::sleep (random.nextInt (20));
        rig.tick();
    }

    stop = true;
    for (auto& t : audio)
        t.join();

    // Nothing is stuck: a final cancel in each group leaves everything idle.
    pressCancel (rig[0]);
    pressCancel (rig[1]);
    rig.runUntil ([&] { return ! VelidorProcessor::coordinator().isCalculating(); }, 100000);
    rig.tick();
    for (size_t i = 0; i < rig.processors.size(); ++i)
        EXPECT_EQ (rig[i].getCalculating(), 0);
}
