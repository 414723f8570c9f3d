// The per-channel delay line (crossfade between two read positions) and the polarity gain ramp.

#include <gtest/gtest.h>

#include "velidor/dsp/CDelayDoubleBufferFilter.h"
#include "velidor/dsp/GainRamp.h"

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
    /** Feeds a running count 1, 2, 3, ... through a delay line in blocks, so that the output
        tells which input sample (or mix of two) it came from. */
    class CountingInput
    {
    public:
        explicit CountingInput (CDelayDoubleBufferFilter<float>& line) : m_line (line) {}

        /** Processes one block; returns {input, output} of each sample. */
        std::vector<std::pair<float, float>> block (int n)
        {
            std::vector<float> data ((size_t) n);
            std::vector<std::pair<float, float>> io ((size_t) n);

            for (int i = 0; i < n; ++i)
                data[(size_t) i] = (float) ++m_count;

            m_line.processChannel (data.data(), n);

            for (int i = 0; i < n; ++i)
                io[(size_t) i] = { (float) (m_count - n + 1 + i), data[(size_t) i] };

            return io;
        }

        /** Processes blocks until n samples have passed; returns their input/output pairs. */
        std::vector<std::pair<float, float>> run (int n, int blockSize)
        {
            std::vector<std::pair<float, float>> all;

            while ((int) all.size() < n)
            {
                const auto b = block (std::min (blockSize, n - (int) all.size()));
                all.insert (all.end(), b.begin(), b.end());
            }

            return all;
        }

    private:
        CDelayDoubleBufferFilter<float>& m_line;
        long m_count = 0;
    };

    /** The delay that an output sample shows (input - output), for a delay line fed by
        CountingInput; fractional while a crossfade mixes two delays. */
    float apparentDelay (const std::pair<float, float>& io) { return io.first - io.second; }

    struct PreparedLine
    {
        PreparedLine()
        {
            line.init (0.0f);
            line.requestDelay (0);
        }

        CDelayDoubleBufferFilter<float> line;
    };
}

//==============================================================================
TEST (DelayLine, AtDelayZeroAndGainOneTheOutputIsTheInput)
{
    PreparedLine p;
    GainRamp ramp;
    ramp.reset (1.0f);

    std::mt19937 rng (4u);
    std::normal_distribution<float> g;

    for (int blockSize : { 1, 64, 511, 4096, 3 })
    {
        std::vector<float> data ((size_t) blockSize);
        for (auto& s : data)
            s = g (rng);
        const auto input = data;

        p.line.processChannel (data.data(), blockSize);
        ramp.processChannel (data.data(), blockSize);

        EXPECT_EQ (data, input) << blockSize;
    }

    EXPECT_EQ (p.line.getMaxDelay(), 960000);
    EXPECT_EQ (p.line.getCurrentDelay(), 0);
    EXPECT_FALSE (p.line.isCrossfading());
}

TEST (DelayLine, ANewDelayFadesInFromTheNextBlockOver9999Samples)
{
    PreparedLine p;
    CountingInput feed (p.line);

    feed.block (64);
    p.line.requestDelay (100);

    // The block after the request still plays the old delay; the crossfade begins after it.
    for (const auto& io : feed.block (64))
        EXPECT_EQ (apparentDelay (io), 0.0f);

    EXPECT_EQ (p.line.getNextDelay(), 100);
    EXPECT_EQ (p.line.getFadePosition(), 0.0001f);
    EXPECT_EQ (p.line.getPendingDelay(), -1);

    const auto io = feed.run (20000, 64);

    // First mixed sample: weight 0.0001 on the new delay.
    const float v = io[0].first;
    EXPECT_EQ (io[0].second, 0.0001f * (v - 100.0f) + (1.0f - 0.0001f) * v);

    int mixed = 0;
    float previous = 0.0f;

    for (size_t i = 0; i < io.size(); ++i)
    {
        const float d = apparentDelay (io[i]);

        if (i < 9999)
        {
            EXPECT_GT (d, previous) << i;   // moving steadily toward the new delay
            EXPECT_LT (d, 100.0f) << i;
            previous = d;
            ++mixed;
        }
        else
        {
            EXPECT_EQ (io[i].second, io[i].first - 100.0f) << i;
        }
    }

    EXPECT_EQ (mixed, 9999);
    EXPECT_EQ (p.line.getCurrentDelay(), 100);
    EXPECT_FALSE (p.line.isCrossfading());
}

TEST (DelayLine, TwoRequestsInOneBlockOnlyTheLastIsFadedIn)
{
    PreparedLine p;
    CountingInput feed (p.line);
    feed.block (128);

    p.line.requestDelay (50);
    p.line.requestDelay (200);
    feed.block (128);

    EXPECT_EQ (p.line.getNextDelay(), 200);

    const auto io = feed.run (12000, 128);

    // Halfway through, the mix is halfway between 0 and 200 (not between 0 and 50).
    EXPECT_NEAR (apparentDelay (io[5000]), 100.0f, 1.0f);
    EXPECT_EQ (io.back().second, io.back().first - 200.0f);
    EXPECT_EQ (p.line.getCurrentDelay(), 200);
}

TEST (DelayLine, ARequestDuringACrossfadeWaitsForItToEnd)
{
    PreparedLine p;
    CountingInput feed (p.line);
    const int blockSize = 500;

    feed.block (blockSize);
    p.line.requestDelay (100);
    feed.block (blockSize);            // crossfade 0 -> 100 starts after this block
    feed.run (3 * blockSize, blockSize);
    ASSERT_TRUE (p.line.isCrossfading());

    p.line.requestDelay (300);
    EXPECT_EQ (p.line.getPendingDelay(), 300);

    // 9999 mixed samples from the start, 1500 of them done: 8499 remain, then the rest of
    // that block (the next block boundary is at 10000) plays 100 alone.
    const auto io = feed.run (8500, blockSize);

    for (size_t i = 0; i < 8499; ++i)
        ASSERT_LT (apparentDelay (io[i]), 100.0f) << i;

    EXPECT_EQ (apparentDelay (io[8499]), 100.0f);
    EXPECT_EQ (p.line.getCurrentDelay(), 100);

    // After that block the waiting request starts its own crossfade, from 100 to 300.
    EXPECT_EQ (p.line.getPendingDelay(), -1);
    EXPECT_EQ (p.line.getNextDelay(), 300);
    EXPECT_TRUE (p.line.isCrossfading());

    const auto rest = feed.run (10500, blockSize);
    EXPECT_GT (apparentDelay (rest[100]), 100.0f);
    EXPECT_LT (apparentDelay (rest[100]), 300.0f);
    EXPECT_EQ (apparentDelay (rest.back()), 300.0f);
    EXPECT_EQ (p.line.getCurrentDelay(), 300);
}

TEST (DelayLine, RequestsAreKeptInRangeAndTheCurrentDelayIsNoChange)
{
    PreparedLine p;
    CountingInput feed (p.line);

    p.line.requestDelay (-7);
    EXPECT_EQ (p.line.getPendingDelay(), 0);
    feed.block (16);
    EXPECT_FALSE (p.line.isCrossfading());   // 0 is the delay already playing
    EXPECT_EQ (p.line.getPendingDelay(), -1);

    p.line.requestDelay (5000000);
    EXPECT_EQ (p.line.getPendingDelay(), 960000);
}

TEST (DelayLine, TheLongestDelayReadsTheFillThenWrapsAroundTheHistory)
{
    CDelayDoubleBufferFilter<float> line;
    line.init (0.5f);
    CountingInput feed (line);

    line.requestDelay (960000);
    feed.block (1);
    const auto io = feed.run (2000000, 4096);

    // Once the crossfade is over, samples older than the history's start read the fill value.
    EXPECT_EQ (io[20000].second, 0.5f);
    EXPECT_EQ (io[959997].second, 0.5f);

    // Input sample k + 1 leaves 960000 samples later, across the wrap of the circular buffer.
    for (size_t i : { (size_t) 960000, (size_t) 1000000, (size_t) 1500000, io.size() - 1 })
        EXPECT_EQ (apparentDelay (io[i]), 960000.0f) << i;
}

TEST (DelayLine, NoRequestIsLostWhileAnotherThreadMakesThem)
{
    PreparedLine p;
    std::atomic<bool> done { false };
    const int finalDelay = 777;

    std::thread writer ([&]
    {
        std::mt19937 rng (99u);
        for (int i = 0; i < 20000; ++i)
            p.line.requestDelay ((int) (rng() % 1000));
        p.line.requestDelay (finalDelay);
        done = true;
    });

    std::vector<float> block (32, 1.0f);

    while (! done)
        p.line.processChannel (block.data(), 32);

    writer.join();

    // After the last request, at most one crossfade runs before the final one: 2 x 10000 samples.
    for (int i = 0; i < 25000 / 32; ++i)
        p.line.processChannel (block.data(), 32);

    EXPECT_EQ (p.line.getCurrentDelay(), finalDelay);
    EXPECT_EQ (p.line.getPendingDelay(), -1);
}

TEST (DelayLine, WithoutInitTheChannelPassesUnchanged)
{
    CDelayDoubleBufferFilter<float> line;
    std::vector<float> data { 1.0f, -2.0f, 3.0f };
    line.processChannel (data.data(), 3);
    EXPECT_EQ (data, (std::vector<float> { 1.0f, -2.0f, 3.0f }));
    EXPECT_EQ (line.getMaxDelay(), 0);
}

//==============================================================================
namespace
{
    std::vector<float> ones (int n) { return std::vector<float> ((size_t) n, 1.0f); }
}

TEST (GainRamp, ConstructionAndResetValues)
{
    GainRamp ramp;
    EXPECT_EQ (ramp.getRampLength(), 1024);
    EXPECT_EQ (ramp.getCurrentGain(), 0.0f);
    EXPECT_EQ (ramp.getTargetGain(), 0.0f);

    ramp.reset (1.0f);
    EXPECT_EQ (ramp.getRampLength(), 500);
    EXPECT_EQ (ramp.getCurrentGain(), 1.0f);
    EXPECT_EQ (ramp.getTargetGain(), 1.0f);
}

TEST (GainRamp, BlocksOf128SamplesFollowTheSteppedCurveToMinusOne)
{
    GainRamp ramp;
    ramp.reset (1.0f);
    ramp.setTarget (-1.0f);

    // Each block ramps toward e/500 of the remaining distance, in single precision.
    const float g1 = (128.0f / 500.0f) * (-1.0f - 1.0f) + 1.0f;
    const float g2 = (256.0f / 500.0f) * (-1.0f - g1) + g1;
    const float g3 = (384.0f / 500.0f) * (-1.0f - g2) + g2;
    EXPECT_FLOAT_EQ (g1, 0.488f);

    const float expectedGain[] = { g1, g2, g3, -1.0f, -1.0f };
    const int expectedPosition[] = { 128, 256, 384, 0, 128 };   // the position also runs at a steady gain
    float start = 1.0f;

    for (int b = 0; b < 5; ++b)
    {
        auto data = ones (128);
        ramp.processChannel (data.data(), 128);

        EXPECT_EQ (ramp.getCurrentGain(), expectedGain[b]) << "block " << b;
        EXPECT_EQ (ramp.getRampPosition(), expectedPosition[b]) << "block " << b;
        EXPECT_EQ (data[0], start) << "block " << b;   // every block starts at the gain reached

        if (b < 3)
        {
            for (int i = 1; i < 128; ++i)
                EXPECT_LT (data[(size_t) i], data[(size_t) i - 1]) << "block " << b << " sample " << i;
            EXPECT_GT (data[127], expectedGain[b]);
        }
        else if (b == 3)
        {
            // 116 samples finish the ramp (position 384 to 500), the last 12 are at the target.
            EXPECT_GT (data[115], -1.0f);
            for (int i = 116; i < 128; ++i)
                EXPECT_EQ (data[(size_t) i], -1.0f) << i;
        }
        else
        {
            EXPECT_EQ (data, std::vector<float> (128, -1.0f));   // a steady inversion
        }

        start = expectedGain[b];
    }
}

TEST (GainRamp, ANewTargetRestartsTheRampFromTheGainReached)
{
    GainRamp ramp;
    ramp.reset (1.0f);
    ramp.setTarget (-1.0f);

    auto data = ones (128);
    ramp.processChannel (data.data(), 128);
    const float g1 = ramp.getCurrentGain();

    ramp.setTarget (1.0f);
    EXPECT_EQ (ramp.getRampPosition(), 0);

    data = ones (128);
    ramp.processChannel (data.data(), 128);
    EXPECT_EQ (ramp.getCurrentGain(), (128.0f / 500.0f) * (1.0f - g1) + g1);
    EXPECT_EQ (data[0], g1);

    // The same target again still restarts the position, and the gain stays where it is
    // once reached.
    ramp.reset (-1.0f);
    ramp.setTarget (-1.0f);
    data = ones (64);
    ramp.processChannel (data.data(), 64);
    EXPECT_EQ (ramp.getCurrentGain(), -1.0f);
    EXPECT_EQ (data, std::vector<float> (64, -1.0f));
}

TEST (GainRamp, ABlockLongerThanTheRampEndsAtTheTarget)
{
    GainRamp ramp;
    ramp.reset (-1.0f);
    ramp.setTarget (1.0f);

    auto data = ones (1024);
    ramp.processChannel (data.data(), 1024);

    EXPECT_EQ (data[0], -1.0f);
    EXPECT_LT (data[499], 1.0f);
    for (int i = 500; i < 1024; ++i)
        ASSERT_EQ (data[(size_t) i], 1.0f) << i;

    EXPECT_EQ (ramp.getCurrentGain(), 1.0f);
    EXPECT_EQ (ramp.getRampPosition(), 0);
}

TEST (GainRamp, SteadyGains)
{
    struct Case { float gain; float expectedSample; };
    const Case cases[] = { { 1.0f, 0.75f }, { -1.0f, -0.75f }, { 0.5f, 0.375f }, { 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        GainRamp ramp;
        ramp.reset (c.gain);

        juce::AudioBuffer<float> buffer (2, 32);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.75f, 32);

        ramp.apply (buffer, 1);

        for (int i = 0; i < 32; ++i)
        {
            EXPECT_EQ (buffer.getSample (1, i), c.expectedSample) << c.gain;
            EXPECT_EQ (buffer.getSample (0, i), 0.75f) << "other channel untouched";
        }
    }
}

TEST (GainRamp, AnEmptyBlockLeavesTheRampWhereItIs)
{
    GainRamp ramp;
    ramp.reset (1.0f);
    ramp.setTarget (-1.0f);

    auto data = ones (100);
    ramp.processChannel (data.data(), 100);
    const float gain = ramp.getCurrentGain();

    juce::AudioBuffer<float> empty (1, 0);
    ramp.apply (empty, 0);
    ramp.processChannel (data.data(), 0);

    EXPECT_EQ (ramp.getCurrentGain(), gain);
    EXPECT_EQ (ramp.getRampPosition(), 100);
}

//==============================================================================
// A delayed, inverted channel brought back to "bypassed": delay 0 and gain +1.
TEST (DelayLineAndGainRamp, BypassingADelayedInvertedChannelReturnsTheInput)
{
    PreparedLine p;
    GainRamp ramp;
    ramp.reset (1.0f);

    p.line.requestDelay (100);
    ramp.setTarget (-1.0f);

    std::mt19937 rng (2u);
    std::normal_distribution<float> g;
    std::vector<float> history;

    auto process = [&] (int n)
    {
        std::vector<float> data ((size_t) n);
        for (auto& s : data) { s = g (rng); history.push_back (s); }
        p.line.processChannel (data.data(), n);
        ramp.processChannel (data.data(), n);
        return data;
    };

    for (int i = 0; i < 100; ++i)
        process (256);

    auto out = process (256);
    const size_t base = history.size() - 256;
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ (out[i], -history[base + i - 100]) << i;

    p.line.requestDelay (0);
    ramp.setTarget (1.0f);

    for (int i = 0; i < 100; ++i)
        process (256);

    out = process (256);
    const size_t base2 = history.size() - 256;
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ (out[i], history[base2 + i]) << i;
}
