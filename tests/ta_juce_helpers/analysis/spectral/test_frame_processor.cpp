// Spectral frame processor: framing and hop positions, overlap-add reconstruction through an
// unchanged spectrum for every window and overlap, whole frames, latency, the scratch shared
// with another user, and operations on a processor that is not prepared.

#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

using anatest::FrameHook;
using anatest::HopProcessor;

TEST (SpectralFrameProcessor, FramesAndHopPositions)
{
    struct Case { const char* what; int N, hop; std::vector<int> blocks; std::vector<int> framesAfter; int waiting; };
    const Case cases[] = {
        { "three blocks of 100 with hop 256 make one frame, 44 samples wait", 1024, 256, { 100, 100, 100 }, { 0, 0, 1 }, 44 },
        { "a block that brings the input to 3 hops makes three frames at once", 1024, 256, { 700, 68 }, { 2, 3 }, 0 },
        { "hop equal to N", 512, 512, { 511, 1, 1024 }, { 0, 1, 3 }, 0 },
        { "hop 1", 256, 1, { 5, 3 }, { 5, 8 }, 0 },
        { "odd hop", 1024, 300, { 299, 2, 600 }, { 0, 1, 3 }, 1 },
    };
    for (const auto& c : cases)
    {
        HopProcessor p (c.N, c.hop);
        FrameHook hook;
        p.setSpectrumHook (&hook);
        p.prepare (2, 2048);
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            juce::AudioBuffer<float> block (2, c.blocks[b]);
            block.clear();
            p.processOverlapAdd (block);
            EXPECT_EQ (hook.frames, c.framesAfter[b]) << c.what << ", block " << b;
        }
        EXPECT_EQ (p.getNumInputSamplesWaiting(), c.waiting) << c.what;
    }
}

TEST (SpectralFrameProcessor, WholeFramesRunEveryNSamples)
{
    HopProcessor p (1024, 256);
    FrameHook hook;
    p.setSpectrumHook (&hook);
    p.prepare (1, 512);
    juce::AudioBuffer<float> block (1, 512);
    block.clear();
    for (int b = 1; b <= 6; ++b)
    {
        p.analyseFrames (block);
        EXPECT_EQ (hook.frames, b / 2) << "after block " << b << ": one frame every second block";
    }
    EXPECT_EQ (p.getNumOutputSamplesWaiting(), 0) << "analysis delivers nothing";
}

TEST (SpectralFrameProcessor, OverlapAddOfAnUnchangedSpectrumGivesTheWindowedInputDelayedByOneHop)
{
    // Every window type (and none) and overlaps from none to 7/8 and an odd hop: the samples
    // that overlap-add sums into the output are the input samples in their order, delayed by
    // one hop and times the window over each hop (the input itself without a window). Blocks of
    // an odd size cross the frames.
    const auto input = anatest::whiteNoise (2, 9000, 0.25f, 11u);
    for (const int N : { 256, 1024, 4096 })
        for (const int hop : { N, N / 2, N / 4, N / 8, N / 3 })
            for (int type = -1; type <= 4; ++type)
            {
                HopProcessor p (N, hop);
                FrameHook unchanged;
                p.setSpectrumHook (&unchanged);
                if (type >= 0)
                    p.setWindow (new FFTWindow (N, type));
                p.prepare (2, 1000);

                juce::AudioBuffer<float> output (2, input.getNumSamples());
                for (int start = 0; start < input.getNumSamples(); start += 333)
                {
                    const int n = std::min (333, input.getNumSamples() - start);
                    auto block = anatest::slice (input, start, n);
                    p.processBlockOverlapAdd (block);
                    for (int c = 0; c < 2; ++c)
                        output.copyFrom (c, start, block, c, 0, n);
                }

                double worst = 0.0;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < input.getNumSamples(); ++i)
                    {
                        double expected = 0.0;
                        if (i >= hop)
                        {
                            const int j = i - hop;
                            const double w = type >= 0 ? (double) p.getWindow()->getCoefficients()[j % hop] : 1.0;
                            expected = input.getSample (c, j) * w;
                        }
                        worst = std::max (worst, std::abs (output.getSample (c, i) - expected));
                    }
                // Float samples through a double transform pair: within a float step or so.
                EXPECT_LT (worst, 5e-7) << "N " << N << ", hop " << hop << ", window " << type;
            }
}

TEST (SpectralFrameProcessor, WholeFramesThroughAnUnchangedSpectrumAreTheInputOneFrameLater)
{
    const int N = 512;
    HopProcessor p (N, N);
    p.prepare (2, 300);
    const auto input = anatest::whiteNoise (2, 4000, 0.3f, 5u);
    juce::AudioBuffer<float> output (2, 4000);
    for (int start = 0; start < 4000; start += 300)
    {
        const int n = std::min (300, 4000 - start);
        auto block = anatest::slice (input, start, n);
        p.processFrames (block);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (output.getSample (c, i), i >= N ? input.getSample (c, i - N) : 0.0f, 3e-7) << c << "/" << i;
}

TEST (SpectralFrameProcessor, AHookThatRemovesABinRemovesThatSine)
{
    const int N = 1024, hop = 256;
    HopProcessor p (N, hop);
    FrameHook hook;
    hook.change = [] (FreqDataStore<ComplexType<double>>& s)
    {
        for (int c = 0; c < s.getNumChannels(); ++c)
            s.getChannelPointer (c)[64] = { 0.0, 0.0 };
    };
    p.setSpectrumHook (&hook);
    p.prepare (1, 512);

    // A sine that completes whole periods in every hop frame lies on bin 64 of every frame
    // (hop samples and zeros): with the bin removed the frame keeps the leakage of the other
    // bins only, and the output is far weaker than the input.
    auto signal = anatest::sineOnBin (1, 8192, N, 64, 0.5f);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int start = 0; start < 8192; start += 512)
    {
        auto block = anatest::slice (signal, start, 512);
        for (int i = 0; i < 512; ++i)
            inEnergy += block.getSample (0, i) * block.getSample (0, i);
        p.processBlockOverlapAdd (block);
        for (int i = 0; i < 512; ++i)
            outEnergy += block.getSample (0, i) * block.getSample (0, i);
    }
    EXPECT_GT (hook.frames, 0);
    EXPECT_LT (outEnergy, 0.5 * inEnergy);
}

TEST (SpectralFrameProcessor, LatencyIsHopPlusHalfTheLengthBeyondTheKernel)
{
    struct Case { int N, hop, kernel, latency; };
    const Case cases[] = { { 2048, 512, 1025, 1023 }, { 1024, 256, 0, 768 }, { 1024, 1024, 1024, 1024 }, { 4096, 1024, 1, 3071 } };
    for (const auto& c : cases)
    {
        HopProcessor p (c.N, c.hop);
        p.setKernelLength (c.kernel);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.N << "/" << c.hop << "/" << c.kernel;
        EXPECT_EQ (p.getFftSize(), c.N);
    }
}

TEST (SpectralFrameProcessor, AScratchInUseElsewhereSkipsTheChannelAndAMissingRowIsSkipped)
{
    const int N = 512;
    HopProcessor p (N, N);
    p.prepare (2, 512);
    auto signal = anatest::sineOnBin (2, N, N, 8, 1.0f);

    // The scratch is held by another user (as a filter design sharing it would): the rows keep
    // what they held, and the inverse leaves the samples too, instead of touching a null scratch.
    auto store = anatest::constantSpectrum (2, N, { 3.0, 4.0 });
    {
        const FFTScratchLease other (p.getScratchSlot());
        ASSERT_TRUE (other);
        p.toSpectrum (signal, store);
        for (size_t i = 0; i < store->getNumElements(); ++i)
            ASSERT_TRUE (store->getData()[i].re == 3.0 && store->getData()[i].im == 4.0);
        auto copy = signal;
        p.fromSpectrum (copy, store);
        EXPECT_TRUE (anatest::sameSamples (copy, signal));
    }

    // Back again: the transform runs; bin 8 of a sine of amplitude 1 is (0, N/2).
    p.toSpectrum (signal, store);
    EXPECT_NEAR (store->getChannelPointer (0)[8].im, N / 2.0, 1e-4);
    EXPECT_NEAR (store->getChannelPointer (1)[8].re, 0.0, 1e-4);

    // A store with one channel for a buffer of two: the second channel has no row.
    auto mono = anatest::constantSpectrum (1, N, { 0.0, 0.0 });
    p.toSpectrum (signal, mono);
    EXPECT_NEAR (mono->getChannelPointer (0)[8].im, N / 2.0, 1e-4);

    // A store of another length than the scratch: nothing is transformed.
    auto longer = anatest::constantSpectrum (2, 2 * N, { 5.0, 0.0 });
    p.toSpectrum (signal, longer);
    EXPECT_EQ (longer->getChannelPointer (1)[8].re, 5.0);
}

TEST (SpectralFrameProcessor, NothingHappensUnlessPreparedForTheCurrentLengthAndAValidHop)
{
    // Invalid lengths stop every block operation; an invalid hop stops the overlap-add ones
    // (whole frames do not use the hop).
    struct Case { const char* what; bool prepare; int sizeAfter; int hop; bool wholeFramesRun; };
    const Case cases[] = {
        { "never prepared", false, 1024, 256, false },
        { "length changed after prepare", true, 2048, 256, false },
        { "length not one of the engine's", true, 1000, 250, false },
        { "hop 0", true, 1024, 0, true },
        { "hop above N", true, 1024, 2048, true },
    };
    for (const auto& c : cases)
    {
        HopProcessor p (c.sizeAfter == 1000 ? 1000 : 1024, 256);
        FrameHook hook;
        p.setSpectrumHook (&hook);
        if (c.prepare)
            p.prepare (1, 4096);
        p.setFftSizeValue (c.sizeAfter);
        p.setHop (c.hop);

        auto block = anatest::whiteNoise (1, 4096, 0.1f, 3u);
        const auto before = block;
        p.processBlockOverlapAdd (block);
        p.analyseOverlapAdd (block);
        EXPECT_EQ (hook.frames, 0) << c.what;
        EXPECT_TRUE (anatest::sameSamples (block, before)) << c.what << ": the block stays as it is";

        p.analyseFrames (block);
        p.processFrames (block);
        EXPECT_EQ (hook.frames, c.wholeFramesRun ? 8 : 0) << c.what;
        if (! c.wholeFramesRun)
        {
            EXPECT_TRUE (anatest::sameSamples (block, before)) << c.what;
        }
    }
}

TEST (SpectralFrameProcessor, ResetDropsWaitingInputAndTailsAndStartsWithSilenceAgain)
{
    HopProcessor p (256, 128);
    p.prepare (1, 256);
    auto block = anatest::whiteNoise (1, 200, 0.5f, 9u);
    p.processBlockOverlapAdd (block);
    EXPECT_GT (p.getNumInputSamplesWaiting(), 0);
    p.reset();
    EXPECT_EQ (p.getNumInputSamplesWaiting(), 0);
    EXPECT_EQ (p.getNumOutputSamplesWaiting(), 0);

    auto second = anatest::whiteNoise (1, 128, 0.5f, 10u);
    p.processBlockOverlapAdd (second);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (second.getSample (0, i), 0.0f) << "the starting silence again, nothing of the old tails";
}
