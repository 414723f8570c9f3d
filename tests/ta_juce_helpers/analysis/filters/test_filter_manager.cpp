// Filter manager: the first switch waits (boundedly) for the current filter, switches before
// and after audio has started, the crossfade after the latency, partners, destruction, and
// switches that stay click-free at any switch point and while another thread requests them.

#include "support/TaLogCapture.h"
#include "support/TestProcessor.h"
#include "FilterManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace anatest;

// With no audio started, the first switchFilters call only initialises the manager with filter 0
// current, and the second switches at once. No block has to run and no crossfade is left pending.
TEST (FilterManager, FirstSwitchWaitsForTheCurrentFilterThenSwitchesAtOnceBeforeAudio)
{
    TestProcessor processor;
    GainFilter a (0.5f), b (2.0f);
    TwoFilters m (&processor, a, b);
    m.prepare (48000.0);
    EXPECT_EQ (a.preparedAt, 48000.0);
    EXPECT_EQ (b.preparedAt, 48000.0);

    auto block = ones (2, 64);
    // Before initialisation, process leaves the block as it is and runs neither filter. The block
    // stays all ones.
    m.process (block, false, true, nullptr);
    EXPECT_EQ (a.runs, 0) << "nothing runs before the manager is initialised";

    EXPECT_TRUE (m.switchFilters()) << "the first call initialises";
    EXPECT_TRUE (m.isInitialised());
    EXPECT_EQ (m.getCurrent(), 0);

    ASSERT_FALSE (processor.processingStarted);
    EXPECT_TRUE (m.switchFilters());
    // TestProcessor's processingStarted is still false here, so the manager flips the current
    // filter inside switchFilters itself.
    EXPECT_EQ (m.getCurrent(), 1) << "before any block the switch is immediate";
    EXPECT_FALSE (m.isSwitching());

    m.process (block, false, true, nullptr);
    EXPECT_EQ (b.runs, 1);
    EXPECT_EQ (a.runs, 0) << "the next block runs the new filter alone";
    // The input block is all ones and b has a gain of 2, so every sample reads 2.0.
    EXPECT_EQ (block.getSample (0, 10), 2.0f);

    // Switching back needs the other filter, a, to be ready. When it is not, the call fails and
    // current stays at 1.
    a.ready = false;
    EXPECT_FALSE (m.switchFilters()) << "the other filter is not ready";
    EXPECT_EQ (m.getCurrent(), 1);
}

// When a filter never reports ready, the call fails only after about readyWaitMs. It logs exactly
// one ERROR line and leaves the manager uninitialised.
TEST (FilterManager, AFilterThatNeverBecomesReadyEndsTheWaitWithAnError)
{
    TestProcessor processor;
    GainFilter a (0.5f), b (2.0f);
    a.ready = false;
    TwoFilters m (&processor, a, b);
    m.prepare (44100.0);

    const tatest::LogCapture log;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (m.switchFilters());
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    // The lower bound has 1 ms of slack for the timer's resolution. The upper bound of four waits
    // shows the call does not hang.
    EXPECT_GE (waited, TaJuceFilterManagerBase::readyWaitMs - 1);
    EXPECT_LT (waited, 4 * TaJuceFilterManagerBase::readyWaitMs) << "the wait is bounded";
    EXPECT_FALSE (m.isInitialised());
    ASSERT_EQ (log.problems().size(), 1);
    EXPECT_TRUE (log.problems()[0].startsWith ("ERROR:"));

    // A filter that becomes ready while the caller waits is taken.
    std::thread later ([&] { juce::Thread::sleep (50); a.ready = true; });
    // Here a turns ready after 50 ms, while this call is still waiting, and the call returns true.
    // Readiness that arrives during the wait is therefore taken.
    EXPECT_TRUE (m.switchFilters());
    later.join();
    EXPECT_TRUE (m.isInitialised());
}

TEST (FilterManager, CrossfadesAfterTheLatencyOnceAudioHasStarted)
{
    struct Case { int latency; int block; };
    // Each case is {latency, block}. With {64, 512} the fade covers the last 448 samples. With {0,
    // 256} it covers the whole block. With {512, 512} and {600, 512} no sample reaches the
    // latency, so the fade never starts, yet the switch still completes.
    const Case cases[] = { { 64, 512 }, { 0, 256 }, { 512, 512 }, { 600, 512 } };
    for (const auto& c : cases)
    {
        TestProcessor processor;
        processor.setLatencySamples (c.latency);
        processor.processingStarted = true;
        GainFilter a (0.5f), b (2.0f);
        TwoFilters m (&processor, a, b);
        m.prepare (48000.0);
        // The first call initialises and the second requests the switch. Because processingStarted
        // is true, that switch stays pending until the next block.
        ASSERT_TRUE (m.switchFilters());
        ASSERT_TRUE (m.switchFilters());
        EXPECT_TRUE (m.isSwitching()) << "after audio has started a switch waits for a block";
        EXPECT_FALSE (m.switchFilters()) << "a switch is already due";

        auto block = ones (2, c.block);
        m.process (block, false, true, nullptr);
        EXPECT_EQ (a.runs, 1);
        EXPECT_EQ (b.runs, 1);
        // During the switching block both filters run once. lastWasCurrent shows that a ran as the
        // current filter and b as the other one.
        EXPECT_TRUE (a.lastWasCurrent);
        EXPECT_FALSE (b.lastWasCurrent);

        // Before the latency the current filter's output; then a linear fade with step
        // 1 / (block - latency) towards the other's.
        const float step = 1.0f / (float) (c.block - c.latency);
        for (int ch = 0; ch < 2; ++ch)
        {
            // g starts at 0, so the first faded sample is still pure 0.5. With latency 64 and
            // block 512, sample 64 gives 0.5 and sample 65 gives 0.5 + 1.5/448.
            float g = 0.0f;
            for (int i = 0; i < c.block; ++i)
            {
                float expected = 0.5f;
                if (i >= c.latency)
                {
                    expected = (1.0f - g) * 0.5f + g * 2.0f;
                    g += step;
                }
                ASSERT_FLOAT_EQ (block.getSample (ch, i), expected) << "latency " << c.latency << ", sample " << i;
            }
        }
        // For latency 600 the step is negative, but no sample uses it. The current filter still
        // flips at the end of the block.
        EXPECT_EQ (m.getCurrent(), 1) << "the switch happens at the end of the block, samples or not";
        EXPECT_FALSE (m.isSwitching());

        auto next = ones (2, c.block);
        m.process (next, false, true, nullptr);
        EXPECT_EQ (a.runs, 1) << "the next block uses only the new filter";
        EXPECT_EQ (next.getSample (1, c.block - 1), 2.0f);
    }
}

// The partner's scratch holds its input, 10 × pb's gain of 3, which gives 30. m's other filter
// reads that scratch instead of m's own block, which gives 60.
TEST (FilterManager, APartnerSwitchesTogetherAndFeedsItsInput)
{
    TestProcessor processor;
    processor.processingStarted = true;
    GainFilter a (0.5f), b (2.0f), pa (1.0f), pb (3.0f);
    TwoFilters m (&processor, a, b), partner (&processor, pa, pb);
    // Both managers are prepared and initialised. Only m then requests a switch, so any switch of
    // the partner has to come from m.
    for (auto* x : { &m, &partner })
    {
        x->prepare (48000.0);
        ASSERT_TRUE (x->switchFilters());
    }
    ASSERT_TRUE (m.switchFilters());

    auto partnerBlock = ones (1, 8);
    partnerBlock.applyGain (10.0f);
    partner.process (partnerBlock, true, false, nullptr);   // the partner keeps its input in its scratch
    ASSERT_EQ (partner.getScratch().getSample (0, 0), 30.0f) << "its other filter ran on a copy of its input";

    auto block = ones (1, 8);
    // When the third argument is false, the pending switch cannot crossfade. It therefore stays
    // due after this block.
    m.process (block, false, false, &partner);
    EXPECT_EQ (m.getScratch().getSample (0, 3), 60.0f) << "this manager's other filter (x 2) ran on the partner's scratch (30)";
    EXPECT_TRUE (m.isSwitching()) << "no crossfade allowed: the switch waits";

    // Once the third argument is true, m completes its switch and the partner flips with it,
    // although the partner never asked for a switch.
    m.process (block, false, true, &partner);
    EXPECT_EQ (m.getCurrent(), 1);
    EXPECT_EQ (partner.getCurrent(), 1) << "the partner switched with it";
    EXPECT_FALSE (partner.isSwitching());
}

TEST (FilterManager, WithoutAProcessorNothingHappensAndDestructionLeavesTheFilters)
{
    GainFilter a (0.5f), b (2.0f);
    {
        // With a null processor, prepare leaves the filters unprepared (preparedAt stays 0),
        // switching fails and process passes the block through untouched.
        TwoFilters none (nullptr, a, b);
        none.prepare (48000.0);
        EXPECT_FALSE (none.switchFilters());
        auto block = ones (1, 4);
        none.process (block, true, true, nullptr);
        EXPECT_EQ (a.preparedAt, 0.0);
        EXPECT_EQ (block.getSample (0, 0), 1.0f);
    }
    {
        TestProcessor processor;
        auto* m = new TwoFilters (&processor, a, b);
        ASSERT_TRUE (m->switchFilters());
        auto block = ones (2, 32);
        m->process (block, true, false, nullptr);   // the scratch holds a block
        // The manager is deleted through a TaJuceFilterManagerBase pointer while its scratch still
        // holds a block. The filters are references held by the caller, so they must outlive the
        // manager.
        delete static_cast<TaJuceFilterManagerBase*> (m);
    }
    auto block = ones (1, 4);
    a.process (nullptr, block, true);
    // The two gains in turn give 1 × 0.5 × 2 = 1.0.
    b.process (nullptr, block, true);
    EXPECT_EQ (block.getSample (0, 0), 1.0f) << "both filters still work after their manager is gone";
}

//==============================================================================
namespace
{
/** The largest |y[i + 1] - y[i]| of a signal. */
float largestStep (const std::vector<float>& y)
{
    // A signal of zero or one sample has no step and returns 0.
    float largest = 0.0f;
    for (size_t i = 1; i < y.size(); ++i)
        largest = std::max (largest, std::abs (y[i] - y[i - 1]));
    return largest;
}

// Differences are taken over a.size() samples, so b must be at least that long.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

/** A filter run over the whole signal in blocks of n, as the manager runs it. */
std::vector<float> filtered (TaJuceFilter& filter, const std::vector<float>& x, int n)
{
    // The length of x must be a whole number of blocks of n, because each copy reads n samples
    // from start. The filter runs with a null processor, and its own state carries over from block
    // to block.
    std::vector<float> y;
    juce::AudioBuffer<float> block (1, n);
    for (size_t start = 0; start < x.size(); start += (size_t) n)
    {
        block.copyFrom (0, 0, x.data() + start, n);
        filter.process (nullptr, block, true);
        y.insert (y.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
    }
    return y;
}

/** A 1 kHz sine at 48 kHz of the given amplitude (and a third harmonic) whose peak falls on
    sample 'peakAt'. */
std::vector<float> sineWithPeakAt (int length, int peakAt, float amplitude, float harmonic = 0.0f)
{
    std::vector<float> x ((size_t) length);
    // w is 2π × 1000 / 48000, about 0.1309 rad per sample, which is one period every 48 samples.
    const double w = 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0;
    for (int i = 0; i < length; ++i)
    {
        // t is 0 at peakAt, so both cosines are 1 there and the sample equals amplitude +
        // harmonic.
        const double t = w * (i - peakAt);
        x[(size_t) i] = (float) (amplitude * std::cos (t) + harmonic * std::cos (3.0 * t));
    }
    return x;
}
}

TEST (FilterManager, EverySwitchPointCrossfadesWithoutAClick)
{
    // Each row switches once, after audio has started, at the start of block 'switchBlock'; the
    // fade runs from sample 'latency' to the end of that block. The output's largest step may
    // exceed the larger of the two filters' own largest steps only by the fade's share of their
    // difference, |out1 - out0| / (block - latency): a hard switch at a loud sample would jump by
    // up to the whole difference.
    using Make = std::function<std::unique_ptr<TaJuceFilter>()>;
    const Make pass = [] { return std::make_unique<GainFilter> (1.0f); };
    const Make invert = [] { return std::make_unique<GainFilter> (-1.0f); };
    const Make quieter = [] { return std::make_unique<GainFilter> (0.1f); };
    const Make lowPass = [] { return std::make_unique<OnePoleFilter> (0.05f); };

    struct Case
    {
        const char* what;
        Make from, to;
        int block, latency, switchBlock;
        bool alwaysBoth;
        float harmonic;
    };
    // Each row reads what, from, to, block, latency, switchBlock, alwaysBoth, harmonic. The two
    // low-pass rows set alwaysBoth, so the stateful filter runs on every block, the same way the
    // reference run below runs it.
    const Case cases[] = {
        { "polarity, 512, no latency",            pass, invert,  512, 0,   3, false, 0.0f },
        { "polarity, 512, latency 64",            pass, invert,  512, 64,  5, false, 0.0f },
        { "polarity, 256, latency 200",           pass, invert,  256, 200, 2, false, 0.3f },
        { "polarity, 64, no latency",             pass, invert,  64,  0,   9, false, 0.0f },
        { "back from inverted, 480, latency 1",   invert, pass,  480, 1,   1, false, 0.2f },
        { "level, 128, latency 32",               pass, quieter, 128, 32,  4, false, 0.0f },
        { "to a low-pass run all along, 480",     pass, lowPass, 480, 0,   6, true,  0.5f },
        { "from a low-pass run all along, 300",   lowPass, pass, 300, 17,  4, true,  0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Three blocks follow the switch block, so the output after the switch can be checked on
        // its own.
        const int blocks = c.switchBlock + 3;
        // Take the row "polarity, 512, latency 64": fadeStart is 5 × 512 + 64 = 2624. The sine's
        // peak is put on that sample, so a switch without a fade would meet the loudest jump
        // there.
        const int fadeStart = c.switchBlock * c.block + c.latency;
        const auto x = sineWithPeakAt (blocks * c.block, fadeStart, 0.9f, c.harmonic);

        TestProcessor processor;
        processor.setLatencySamples (c.latency);
        processor.processingStarted = true;
        auto a = c.from(), b = c.to();
        TwoFilters m (&processor, *a, *b);
        m.setAlwaysRunBoth (c.alwaysBoth);
        m.prepare (48000.0);
        ASSERT_TRUE (m.switchFilters());

        std::vector<float> out;
        juce::AudioBuffer<float> block (1, c.block);
        for (int n = 0; n < blocks; ++n)
        {
            if (n == c.switchBlock)
            {
                ASSERT_TRUE (m.switchFilters());
            }
            block.copyFrom (0, 0, x.data() + n * c.block, c.block);
            m.process (block, false, true, nullptr);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + c.block);
        }
        EXPECT_EQ (m.getCurrent(), 1);

        // New instances of the filters give the references the same starting state as the
        // manager's filters, which makes the exact comparisons below possible.
        auto refA = c.from(), refB = c.to();
        const auto out0 = filtered (*refA, x, c.block), out1 = filtered (*refB, x, c.block);
        // Take "polarity, 512, no latency": the sine's own largest step is about 0.9 × 0.1309 ≈
        // 0.118. Pass and invert differ by up to 1.8, and 1.8 / 512 adds about 0.0035. The 1e-5
        // covers float rounding.
        const float bound = std::max (largestStep (out0), largestStep (out1))
                          + largestDifference (out0, out1) / (float) (c.block - c.latency) + 1.0e-5f;
        EXPECT_LE (largestStep (out), bound);

        // Before the fade the first filter alone, after the switch block the second alone.
        for (int i = 0; i < (int) out.size(); ++i)
        {
            if (i < fadeStart)
            {
                ASSERT_EQ (out[(size_t) i], out0[(size_t) i]) << "sample " << i;
            }
            else if (i >= (c.switchBlock + 1) * c.block)
            {
                ASSERT_EQ (out[(size_t) i], out1[(size_t) i]) << "sample " << i;
            }
        }

        // The check compares the second filter at fadeStart with the first filter one sample
        // earlier. For polarity that is about 0.9 + 0.9·cos(w) ≈ 1.79. This check ensures the row
        // really stresses the fade.
        const float hardSwitch = std::abs (out1[(size_t) fadeStart] - out0[(size_t) fadeStart - 1]);
        EXPECT_GT (hardSwitch, bound) << "a switch without the fade would click here";
    }
}

// No latency is set, and the switcher thread counts each call that returns true. The parity of the
// current filter, together with the step bound, shows that each of those switches took effect
// exactly once and faded.
TEST (FilterManagerStress, SwitchesRequestedWhileBlocksRunStayClickFreeAndNoneIsLost)
{
    // An audio thread runs blocks of a sine through a pass and an inverting filter while another
    // thread asks for switches as fast as it can. Every accepted switch flips the heard filter
    // exactly once, each with a fade.
    constexpr int blockSize = 128, blocks = 3000;
    const auto x = sineWithPeakAt (blockSize * blocks, 0, 0.9f);

    TestProcessor processor;
    processor.processingStarted = true;
    GainFilter pass (1.0f), invert (-1.0f);
    TwoFilters m (&processor, pass, invert);
    m.prepare (48000.0);
    ASSERT_TRUE (m.switchFilters());

    std::atomic<bool> running { true }, switcherStarted { false };
    std::atomic<int> accepted { 0 };
    // The buffer has one block spare for the extra block run after both threads stop.
    std::vector<float> out ((size_t) (blockSize * (blocks + 1)));

    std::thread switcher ([&]
    {
        // The switcher makes its first request before it sets switcherStarted, so at least one
        // switch is asked for before the audio thread runs a block.
        accepted += m.switchFilters() ? 1 : 0;
        switcherStarted = true;
        while (running)
        {
            if (m.switchFilters())
                ++accepted;
            std::this_thread::yield();
        }
    });
    std::thread audio ([&]
    {
        while (! switcherStarted)
            std::this_thread::yield();

        juce::AudioBuffer<float> block (1, blockSize);
        for (int n = 0; n < blocks; ++n)
        {
            block.copyFrom (0, 0, x.data() + n * blockSize, blockSize);
            m.process (block, false, true, nullptr);
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + blockSize, out.begin() + n * blockSize);
        }
        running = false;
    });
    audio.join();
    switcher.join();

    // A switch accepted after the last block is made by one more block.
    juce::AudioBuffer<float> last (1, blockSize);
    // This block's output is cut off by the resize below. It exists only to complete a switch that
    // was accepted after the audio thread's last block.
    last.copyFrom (0, 0, x.data(), blockSize);
    m.process (last, false, true, nullptr);
    std::copy (last.getReadPointer (0), last.getReadPointer (0) + blockSize, out.begin() + blocks * blockSize);
    out.resize ((size_t) (blockSize * blocks));

    EXPECT_GT (accepted.load(), 0);
    EXPECT_FALSE (m.isSwitching());
    // Each switch flips between filters 0 and 1, so an odd count of accepted switches must leave
    // filter 1 current.
    EXPECT_EQ (m.getCurrent(), accepted.load() % 2) << "every accepted switch flipped the filter once";
    const float naturalStep = largestStep (x);
    // The bound allows the sine's own largest step plus the fade's share of the 1.8 pass/invert
    // difference spread over the 128 samples of a block, which is about 0.014.
    EXPECT_LE (largestStep (out), naturalStep + 2.0f * 0.9f / blockSize + 1.0e-5f);
}
