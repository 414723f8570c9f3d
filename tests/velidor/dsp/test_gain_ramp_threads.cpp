// Polarity and bypass requests made on other threads while the audio thread runs the gain ramps:
// every request restarts a ramp whole, so every ramp after a request lasts its full length.

#include "velidor/support/VelidorTestSupport.h"
#include "velidor/dsp/GainRamp.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace VelidorParam;

namespace
{
/** Measures the ramps in a gain recorded block by block (the output of a channel fed with
    ones): for every stretch that ends on a target (+1 or -1) after moving, the samples from the
    turning point where the gain started toward that target to the first sample at it. A ramp
    starts at a block boundary with the gain reached so far and moves toward its target without
    turning. */
class RampMeter
{
public:
    void add (const float* gain, int numSamples)
    {
        for (int n = 0; n < numSamples; ++n, ++m_index)
        {
            const float g = gain[n];

            if (m_index > 0)
            {
                for (int k = 0; k < 2; ++k)
                {
                    const float target = k == 0 ? 1.0f : -1.0f;

                    // The last step at which the gain did not come closer to this target.
                    if (std::abs (m_previous - target) <= std::abs (g - target))
                        m_turn[k] = m_index;

                    if (g == target && m_previous != target)
                        lengths.push_back ((int) (m_index - m_turn[k]));
                }
            }

            m_previous = g;
        }
    }

    std::vector<int> lengths;

private:
    juce::int64 m_index = 0;
    juce::int64 m_turn[2] = { 0, 0 };
    float m_previous = 0.0f;
};

/** Spins (and now and then yields) until done() holds. */
template <typename Condition>
void spinUntil (Condition done)
{
    for (int n = 1; ! done(); ++n)
        if (n % 4096 == 0)
            std::this_thread::yield();
}
} // namespace

//==============================================================================
// The audio thread asks for a ramp between two blocks; while it runs the first block of that
// ramp, another thread asks for the way back. However the request lands, the ramp back starts
// at a block boundary from position 0 and lasts 500 samples.
TEST (GainRamp, EveryRampAfterARequestFromAnotherThreadLastsItsFullLength)
{
    constexpr int blockSize = 400;   // a ramp of 500 samples spans two blocks
    constexpr int trials = 3000;

    GainRamp ramp;
    ramp.reset (1.0f);

    std::atomic<int> requesterWaiting { 0 }, trialStarted { 0 }, requestMade { 0 };
    std::atomic<float> wayBack { 1.0f };

    std::thread requester ([&]
    {
        for (int t = 1; t <= trials; ++t)
        {
            requesterWaiting = t;
            spinUntil ([&] { return trialStarted.load() >= t; });
            ramp.setTarget (wayBack.load());
            requestMade = t;
        }
    });

    std::vector<float> data ((size_t) blockSize);
    RampMeter meter;
    float steady = 1.0f;
    int shortRamps = 0, rampsSeen = 0;

    auto block = [&]
    {
        std::fill (data.begin(), data.end(), 1.0f);
        ramp.processChannel (data.data(), blockSize);
        meter.add (data.data(), blockSize);
    };

    for (int t = 1; t <= trials; ++t)
    {
        // Every other trial starts from the other steady gain.
        if (t % 2 == 0)
        {
            steady = -steady;
            ramp.setTarget (steady);
            for (int b = 0; b < 3; ++b)
                block();
        }

        meter = {};
        wayBack = steady;
        ramp.setTarget (-steady);        // the ramp away, asked for between two blocks
        spinUntil ([&] { return requesterWaiting.load() >= t; });
        trialStarted = t;                // ... and the way back, asked for on the other thread
        block();

        for (int b = 0; requestMade.load() < t; ++b)
        {
            if (b < 3)
                block();
            else
                std::this_thread::yield();
        }

        for (int b = 0; b < 3; ++b)
            block();

        ASSERT_EQ (data.back(), steady) << "trial " << t;

        for (int length : meter.lengths)
        {
            ++rampsSeen;
            if (length != GainRamp::defaultRampLength)
            {
                ++shortRamps;
                ADD_FAILURE() << "trial " << t << ": a ramp of " << length << " samples";
            }
        }

        if (shortRamps > 5)
            break;
    }

    trialStarted = trials;
    requester.join();

    EXPECT_EQ (shortRamps, 0) << "of " << rampsSeen << " ramps";
    EXPECT_GT (rampsSeen, 0);
}

//==============================================================================
// The host automates polarity, bypass and delay on its own thread while the audio thread
// processes and the message thread runs the timer. Every ramp of the left channel that reaches
// its target has lasted at least 500 samples (later requests only lengthen a ramp), and once
// the automation stops both channels settle on its last values.
TEST (ChannelStageStress, PolarityAndBypassAutomationWhileTheAudioThreadRuns)
{
    constexpr int blockSize = 128;
    auto p = tatest::makeProcessor (2, 48000.0, blockSize);
    ASSERT_NE (p, nullptr);

    auto automate = [&p] (int index, float value) { p->getHostParameterObject (index)->setValue (value); };

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    RampMeter leftRamps;

    auto processBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);
        p->processBlock (buffer, midi);
        leftRamps.add (buffer.getReadPointer (0), blockSize);
    };

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (! stop)
            processBlock();
    });

    std::thread host ([&]
    {
        std::mt19937 rng (11u);
        for (int i = 0; i < 4000; ++i)
        {
            switch (rng() % 6)
            {
                case 0: case 1: automate (PolarityL, (float) (rng() % 2)); break;
                case 2:         automate (PolarityR, (float) (rng() % 2)); break;
                case 3:         automate (BypassR, (float) (rng() % 2)); break;
                case 4:         automate (DelayAmountR, (float) (rng() % 2000) / 240000.0f); break;
                default:        automate (rng() % 8 == 0 ? Bypass : BypassL, (float) (rng() % 2)); break;
            }

            if (rng() % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (rng() % 3000));
        }

        automate (Bypass, 0.0f);
        automate (BypassL, 0.0f);
        automate (BypassR, 0.0f);
        automate (PolarityL, 1.0f);
        automate (PolarityR, 0.0f);
        automate (DelayAmountR, 0.0f);
    });

    // The message thread's timer flushes the group notifications of the automation.
    std::atomic<bool> hostDone { false };
    std::thread joiner ([&] { host.join(); hostDone = true; });
    while (! hostDone)
    {
        p->timerCallback();
        tatest::pumpMessages (5);
    }
    joiner.join();

    stop = true;
    audio.join();

    // The crossfade to delay 0 (at most two of 9999 samples) and the last ramps end.
    for (int i = 0; i < 25000 / blockSize; ++i)
        processBlock();

    for (int i = 0; i < blockSize; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), -1.0f) << i;
        ASSERT_EQ (buffer.getSample (1, i), 1.0f) << i;
    }

    const auto& lengths = leftRamps.lengths;
    EXPECT_FALSE (lengths.empty());
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_GE (lengths[i], GainRamp::defaultRampLength) << "ramp " << i;
}
