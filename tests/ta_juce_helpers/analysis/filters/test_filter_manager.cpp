// Filter manager: the first switch waits (boundedly) for the current filter, switches before
// and after audio has started, the crossfade after the latency, partners, and destruction.

#include "support/TaLogCapture.h"
#include "support/TestProcessor.h"
#include "ta_juce_helpers/analysis/filters/TaJuceFilterManagerBase.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** Multiplies the block by a constant gain; counts its runs and whether it was current. */
class GainFilter : public TaJuceFilter
{
public:
    explicit GainFilter (float g) : gain (g) {}

    void process (TaJuceProcessorBase*, juce::AudioBuffer<float>& buffer, bool isCurrent) override
    {
        buffer.applyGain (gain);
        ++runs;
        lastWasCurrent = isCurrent;
    }
    bool isReady (TaJuceProcessorBase*) override        { return ready.load(); }
    void prepare (TaJuceProcessorBase*, double rate) override   { preparedAt = rate; }

    float gain;
    int runs = 0;
    bool lastWasCurrent = false;
    double preparedAt = 0.0;
    std::atomic<bool> ready { true };
};

class TwoFilters : public TaJuceFilterManagerBase
{
public:
    TwoFilters (TaJuceProcessorBase* p, GainFilter& a, GainFilter& b) : TaJuceFilterManagerBase (p), m_a (a), m_b (b) {}
    TaJuceFilter* getFilter (int index) override        { return index == 0 ? &m_a : &m_b; }

private:
    GainFilter& m_a;
    GainFilter& m_b;
};

juce::AudioBuffer<float> ones (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, n);
    return b;
}
}

TEST (FilterManager, FirstSwitchWaitsForTheCurrentFilterThenSwitchesAtOnceBeforeAudio)
{
    TestProcessor processor;
    GainFilter a (0.5f), b (2.0f);
    TwoFilters m (&processor, a, b);
    m.prepare (48000.0);
    EXPECT_EQ (a.preparedAt, 48000.0);
    EXPECT_EQ (b.preparedAt, 48000.0);

    auto block = ones (2, 64);
    m.process (block, false, true, nullptr);
    EXPECT_EQ (a.runs, 0) << "nothing runs before the manager is initialised";

    EXPECT_TRUE (m.switchFilters()) << "the first call initialises";
    EXPECT_TRUE (m.isInitialised());
    EXPECT_EQ (m.getCurrent(), 0);

    ASSERT_FALSE (processor.processingStarted);
    EXPECT_TRUE (m.switchFilters());
    EXPECT_EQ (m.getCurrent(), 1) << "before any block the switch is immediate";
    EXPECT_FALSE (m.isSwitching());

    m.process (block, false, true, nullptr);
    EXPECT_EQ (b.runs, 1);
    EXPECT_EQ (a.runs, 0) << "the next block runs the new filter alone";
    EXPECT_EQ (block.getSample (0, 10), 2.0f);

    a.ready = false;
    EXPECT_FALSE (m.switchFilters()) << "the other filter is not ready";
    EXPECT_EQ (m.getCurrent(), 1);
}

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
    EXPECT_GE (waited, TaJuceFilterManagerBase::readyWaitMs - 1);
    EXPECT_LT (waited, 4 * TaJuceFilterManagerBase::readyWaitMs) << "the wait is bounded";
    EXPECT_FALSE (m.isInitialised());
    ASSERT_EQ (log.problems().size(), 1);
    EXPECT_TRUE (log.problems()[0].startsWith ("ERROR:"));

    // A filter that becomes ready while the caller waits is taken.
    std::thread later ([&] { juce::Thread::sleep (50); a.ready = true; });
    EXPECT_TRUE (m.switchFilters());
    later.join();
    EXPECT_TRUE (m.isInitialised());
}

TEST (FilterManager, CrossfadesAfterTheLatencyOnceAudioHasStarted)
{
    struct Case { int latency; int block; };
    const Case cases[] = { { 64, 512 }, { 0, 256 }, { 512, 512 }, { 600, 512 } };
    for (const auto& c : cases)
    {
        TestProcessor processor;
        processor.setLatencySamples (c.latency);
        processor.processingStarted = true;
        GainFilter a (0.5f), b (2.0f);
        TwoFilters m (&processor, a, b);
        m.prepare (48000.0);
        ASSERT_TRUE (m.switchFilters());
        ASSERT_TRUE (m.switchFilters());
        EXPECT_TRUE (m.isSwitching()) << "after audio has started a switch waits for a block";
        EXPECT_FALSE (m.switchFilters()) << "a switch is already due";

        auto block = ones (2, c.block);
        m.process (block, false, true, nullptr);
        EXPECT_EQ (a.runs, 1);
        EXPECT_EQ (b.runs, 1);
        EXPECT_TRUE (a.lastWasCurrent);
        EXPECT_FALSE (b.lastWasCurrent);

        // Before the latency the current filter's output; then a linear fade with step
        // 1 / (block - latency) towards the other's.
        const float step = 1.0f / (float) (c.block - c.latency);
        for (int ch = 0; ch < 2; ++ch)
        {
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
        EXPECT_EQ (m.getCurrent(), 1) << "the switch happens at the end of the block, samples or not";
        EXPECT_FALSE (m.isSwitching());

        auto next = ones (2, c.block);
        m.process (next, false, true, nullptr);
        EXPECT_EQ (a.runs, 1) << "the next block uses only the new filter";
        EXPECT_EQ (next.getSample (1, c.block - 1), 2.0f);
    }
}

TEST (FilterManager, APartnerSwitchesTogetherAndFeedsItsInput)
{
    TestProcessor processor;
    processor.processingStarted = true;
    GainFilter a (0.5f), b (2.0f), pa (1.0f), pb (3.0f);
    TwoFilters m (&processor, a, b), partner (&processor, pa, pb);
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
    m.process (block, false, false, &partner);
    EXPECT_EQ (m.getScratch().getSample (0, 3), 60.0f) << "this manager's other filter (x 2) ran on the partner's scratch (30)";
    EXPECT_TRUE (m.isSwitching()) << "no crossfade allowed: the switch waits";

    m.process (block, false, true, &partner);
    EXPECT_EQ (m.getCurrent(), 1);
    EXPECT_EQ (partner.getCurrent(), 1) << "the partner switched with it";
    EXPECT_FALSE (partner.isSwitching());
}

TEST (FilterManager, WithoutAProcessorNothingHappensAndDestructionLeavesTheFilters)
{
    GainFilter a (0.5f), b (2.0f);
    {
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
        delete static_cast<TaJuceFilterManagerBase*> (m);
    }
    auto block = ones (1, 4);
    a.process (nullptr, block, true);
    b.process (nullptr, block, true);
    EXPECT_EQ (block.getSample (0, 0), 1.0f) << "both filters still work after their manager is gone";
}
