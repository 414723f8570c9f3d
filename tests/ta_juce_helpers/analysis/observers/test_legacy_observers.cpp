// Power-spectrum observers (Legacy and Average): what displays see between reads, pending
// spectra, resets, weighting curves, size scales, copies, write-front mode, complex copies, and
// the power of signals with a known spectrum through a frame processor.

#include "observers/ObserverTestSupport.h"
#include "ta_juce_helpers/analysis/observers/SpectrumSizeScale.h"
#include "ta_juce_helpers/analysis/observers/SpectrumWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace anatest;
using Legacy = TaJuceObserverFrequencyDomainLegacy;
using Average = TaJuceObserverFrequencyDomainAverage;

namespace
{
double frontPower (Legacy& o, int channel, int bin)
{
    const Legacy::ScopedRead read (o);
    return read.getPower().getChannelPointer (channel)[bin];
}
}

TEST (LegacyObserver, SpectraBetweenTwoReadsAreMergedByTheirMaximumUntilConsumed)
{
    Legacy o (1, 256, 48000.0f);
    o.markConsumed();   // a display has drawn

    o.observeSpectrum (spectrumWith (1, 256, { { 0, 3, 5, 0 } }));
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 7, 0, 4 } }));
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 3, 1, 0 }, { 0, 9, 3, 4 } }));
    EXPECT_EQ (o.getSwapCount(), 3) << "no read was open: every spectrum is shown at once";
    EXPECT_EQ (frontPower (o, 0, 3), 25.0) << "the largest since the read, not the last";
    EXPECT_EQ (frontPower (o, 0, 7), 16.0);
    EXPECT_EQ (frontPower (o, 0, 9), 25.0);

    o.markConsumed();
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 3, 2, 0 } }));
    EXPECT_EQ (frontPower (o, 0, 3), 4.0) << "after the draw, the new spectrum alone";
    EXPECT_EQ (frontPower (o, 0, 7), 0.0);
    EXPECT_FALSE (o.isConsumed()) << "showing a spectrum clears the consumed marks";

    o.observeSpectrum (nullptr);   // ignored
    EXPECT_EQ (o.getSwapCount(), 4);
}

TEST (LegacyObserver, ASpectrumDuringAReadWaitsForTheNextRead)
{
    Legacy o (2, 512, 48000.0f);
    o.markConsumed();
    o.observeSpectrum (spectrumWith (2, 512, { { 1, 10, 1, 0 } }));

    const int front = o.beginRead();
    o.observeSpectrum (spectrumWith (2, 512, { { 1, 10, 2, 0 } }));
    o.observeSpectrum (spectrumWith (2, 512, { { 1, 10, 3, 0 } }));   // the writer never waits
    EXPECT_TRUE (o.isSwapPending());
    EXPECT_EQ (o.getFront(), front) << "the front does not change while a read is open";
    EXPECT_EQ (o.getSwapCount(), 1);
    {
        // A read nested in an open read of the same thread waits only a bounded time for the
        // open reads to end, then reads the same front.
        const Legacy::ScopedRead nested (o);
        EXPECT_EQ (nested.getFront(), front);
    }
    o.endRead();
    EXPECT_TRUE (o.isSwapPending()) << "still pending: the next read shows it";

    EXPECT_EQ (frontPower (o, 1, 10), 9.0);
    EXPECT_EQ (o.getSwapCount(), 2);
    EXPECT_FALSE (o.isSwapPending());
}

TEST (LegacyObserver, ResetZeroesOnceAndWaitsForOpenReads)
{
    Exposed<Legacy> o (1, 256, 44100.0f);
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 5, 1, 1 } }));
    o.reset();
    EXPECT_EQ (o.getFront(), 0);
    EXPECT_EQ (o.buffer (0).getChannelPointer (0)[5], 0.0);
    EXPECT_EQ (o.buffer (1).getChannelPointer (0)[5], 0.0);

    o.buffer (1).getChannelPointer (0)[6] = 7.0;
    o.reset();   // already cleared: nothing is zeroed again
    EXPECT_EQ (o.buffer (1).getChannelPointer (0)[6], 7.0);

    // A reset while a display reads waits for the next spectrum that finds no read open.
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 5, 2, 0 } }));
    {
        const Legacy::ScopedRead read (o);
        o.reset();
        EXPECT_EQ (read.getPower().getChannelPointer (0)[5], 4.0) << "the open read is not disturbed";
    }
    o.markConsumed();
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 9, 1, 0 } }));
    EXPECT_EQ (frontPower (o, 0, 5), 0.0) << "reset before the spectrum";
    EXPECT_EQ (frontPower (o, 0, 9), 1.0);
}

TEST (LegacyObserver, WeightingCurves)
{
    // 51200 Hz and 1024 points: bins every 50 Hz, 1 kHz at bin 20.
    struct Case { int type; int bin; double weight; double tolerance; };
    const Case cases[] = {
        { 1, 20, 0.10176, 1e-4 },     // A prototype at 1 kHz, on power as it is
        { 2, 20, 0.39029, 1e-4 },
        { 3, 20, 0.76938, 1e-4 },
        { 4, 20, 0.46740, 1e-4 },
        { 5, 40, 1.25893, 1e-4 },     // +1 dB per octave about 1 kHz: +1 dB at 2 kHz
        { 5, 10, 0.79433, 1e-4 },     // -1 dB at 500 Hz
        { 5, 20, 1.0, 1e-5 },
        { 10, 80, std::pow (10.0, 12.0 / 10.0), 1e-2 },   // +6 dB per octave, two octaves up
        { 5, 0, 0.0, 0.0 },           // bin 0 takes the weight of bin 1 (checked below)
        { 11, 40, 1.0, 0.0 },         // no curve: unweighted
        { 0, 40, 1.0, 0.0 },
        { -3, 40, 1.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        Legacy o (1, 1024, 51200.0f);
        o.setWeighting (true, c.type);
        o.observeSpectrum (constantSpectrum (1, 1024, { 1.0, 0.0 }));
        const double w = frontPower (o, 0, c.bin);
        if (c.bin == 0)
            EXPECT_EQ (w, frontPower (o, 0, 1)) << "type " << c.type;
        else
            EXPECT_NEAR (w, c.weight, c.tolerance) << "type " << c.type << ", bin " << c.bin;
    }

    // Turned off, or with another sample rate, the weights follow.
    Legacy o (1, 1024, 51200.0f);
    o.setWeighting (false, 5);
    o.observeSpectrum (constantSpectrum (1, 1024, { 1.0, 0.0 }));
    EXPECT_EQ (frontPower (o, 0, 40), 1.0);
    o.setWeighting (true, 5);
    o.setSampleRate (25600.0f);   // bin 40 is now 1 kHz
    o.observeSpectrum (constantSpectrum (1, 1024, { 1.0, 0.0 }));
    EXPECT_NEAR (frontPower (o, 0, 40), 1.0, 1e-5);
    EXPECT_EQ (o.getSampleRate(), 25600.0f);
}

TEST (LegacyObserver, SizeScales)
{
    struct Case { int fftSize; float scale; };
    const Case cases[] = { { 256, 7.04597f }, { 512, 3.5808132f }, { 1024, 1.9250258f }, { 2048, 0.8787058f },
                           { 4096, 0.44878614f }, { 8192, 0.24464904f }, { 16384, 0.10912237f },
                           { 32768, 0.054561187f }, { 65536, 0.027280593f }, { 131072, 0.013640297f },
                           { 1000, 0.44878614f }, { 0, 0.44878614f } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (spectrumSizeScale (c.fftSize), c.scale, c.scale * 1e-6) << c.fftSize;
        const Legacy o (1, c.fftSize, 48000.0f);
        EXPECT_EQ (o.getSizeScale(), spectrumSizeScale (c.fftSize));
    }

    Legacy o (1, 1024, 48000.0f);
    o.setGain (2.0f);
    EXPECT_FLOAT_EQ (o.getDisplayFactor(), 2.0f * 1.9250258f);
    o.setNormaliseBySize (false);
    EXPECT_EQ (o.getDisplayFactor(), 2.0f);
}

TEST (AverageObserver, ShowsTheMeanInBothBuffersAndRestartsAtReset)
{
    Exposed<Average> o (1, 256, 48000.0f);
    o.observeSpectrum (constantSpectrum (1, 256, { 1.0, 0.0 }));
    o.observeSpectrum (constantSpectrum (1, 256, { std::sqrt (3.0), 0.0 }));
    for (int b = 0; b < 2; ++b)
        EXPECT_NEAR (o.buffer (b).getChannelPointer (0)[17], 2.0, 1e-12) << "buffer " << b;
    EXPECT_EQ (o.getAverageCount(), 2);

    o.reset();
    EXPECT_EQ (o.getAverageCount(), 0);
    o.observeSpectrum (constantSpectrum (1, 256, { 2.0, 0.0 }));
    EXPECT_NEAR (frontPower (o, 0, 17), 4.0, 1e-12) << "the accumulator restarted";

    // While a display reads, the mean goes to the back buffer only; the front stays whole.
    o.markConsumed();
    {
        const Average::ScopedRead read (o);
        o.observeSpectrum (constantSpectrum (1, 256, { 0.0, 0.0 }));
        EXPECT_EQ (read.getPower().getChannelPointer (0)[17], 4.0);
    }
    EXPECT_NEAR (frontPower (o, 0, 17), 2.0, 1e-12);
}

TEST (LegacyObserver, TheContentGenerationMovesOnForAnythingButSilenceAfterSilence)
{
    // Spectra in turn, each marked consumed after it (a display drew it) or not: whether the
    // generation moved on, by what the observer then shows.
    struct Step { bool loud, consumed, moves; };
    struct Case { const char* what; bool average; std::vector<Step> steps; };
    const Case cases[] = {
        { "silence after silence shows nothing new", false,
          { { false, true, false }, { true, true, true }, { false, true, true }, { false, true, false } } },
        { "silence merged with a loud front not consumed is loud", false,
          { { true, false, true }, { false, false, true }, { false, true, true }, { false, true, true }, { false, true, false } } },
        { "the mean of a loud spectrum and silence is not silent", true,
          { { false, true, false }, { true, true, true }, { false, true, true }, { false, true, true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Legacy::Ptr o (c.average ? new Average (2, 16, 48000.0f) : new Legacy (2, 16, 48000.0f));
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& step = c.steps[i];
            const auto before = o->getContentGeneration();
            o->observeSpectrum (step.loud ? spectrumWith (2, 16, { { 1, 3, 2, 1 } }) : spectrumWith (2, 16, {}));
            if (step.consumed)
                o->markConsumed();
            EXPECT_EQ (o->getContentGeneration() != before, step.moves) << "step " << i;
        }
    }
}

TEST (LegacyObserver, CopiesWriteFrontAndComplexCopies)
{
    Legacy::Ptr sourcePtr (new Legacy (2, 512, 48000.0f));
    Legacy& source = *sourcePtr;
    source.enableComplexCopy();
    source.setGain (0.5f);
    source.setWeighting (true, 3);
    source.observeSpectrum (spectrumWith (2, 512, { { 1, 4, 3, 4 } }));
    {
        const Legacy::ScopedRead read (source);
        ASSERT_NE (read.getComplex(), nullptr);
        EXPECT_EQ (read.getComplex()->getChannelPointer (1)[4].im, 4.0);
    }

    Legacy::Ptr copy (new Legacy (2, 512, 0.0f));
    copy->copyFrom (sourcePtr);
    EXPECT_EQ (copy->getGain(), 0.5f);
    EXPECT_EQ (copy->getWeightingType(), 3);
    EXPECT_EQ (copy->getSampleRate(), 48000.0f);
    EXPECT_TRUE (copy->keepsComplexCopies());
    EXPECT_EQ (frontPower (*copy, 1, 4), frontPower (source, 1, 4));
    EXPECT_EQ (copy->getWeights()[4], source.getWeights()[4]) << "the same weights, computed from the same curve";

    source.observeSpectrum (spectrumWith (2, 512, { { 1, 4, 30, 40 } }));
    EXPECT_EQ (frontPower (*copy, 1, 4), 25.0 * source.getWeights()[4]) << "the copy is frozen";
    {
        const Legacy::ScopedRead read (*copy);
        EXPECT_EQ (read.getComplex()->getChannelPointer (1)[4].re, 3.0);
    }

    // Write-front mode: straight into the front, no swap; skipped while a read is open.
    Legacy o (1, 256, 48000.0f);
    o.setWriteFront (true);
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 2, 1, 0 } }));
    EXPECT_EQ (o.getSwapCount(), 0);
    EXPECT_EQ (frontPower (o, 0, 2), 1.0);
    {
        const Legacy::ScopedRead read (o);
        o.observeSpectrum (spectrumWith (1, 256, { { 0, 2, 5, 0 } }));
        EXPECT_EQ (read.getPower().getChannelPointer (0)[2], 1.0);
    }
    o.observeSpectrum (spectrumWith (1, 256, { { 0, 2, 2, 0 } }));
    EXPECT_EQ (frontPower (o, 0, 2), 4.0);
}

TEST (LegacyObserver, PowerOfKnownSignalsThroughAFrameProcessor)
{
    // Whole frames of N = 1024 without a window: a sine of amplitude a on bin k has power
    // (a N / 2)^2 there and nothing elsewhere; Gaussian white noise of deviation s has a mean
    // power of N s^2 in every bin (2 N s^2 at bins 0 and N/2, which are real).
    const int N = 1024;
    HopProcessor p (N, N);
    Legacy sine (1, N, 48000.0f);
    Average noise (1, N, 48000.0f), tilted (1, N, 48000.0f);
    tilted.setWeighting (true, 6);   // +2 dB per octave about 1 kHz
    ObserverHook hook;
    p.setSpectrumHook (&hook);
    p.prepare (1, N);

    hook.observers = { &sine };
    auto tone = sineOnBin (1, N, N, 37, 0.25f);
    p.analyseFrames (tone);
    sine.markConsumed();
    for (int k = 0; k <= N / 2; ++k)
        ASSERT_NEAR (frontPower (sine, 0, k), k == 37 ? std::pow (0.25 * N / 2, 2.0) : 0.0, 1e-3) << k;

    hook.observers = { &noise, &tilted };
    const float s = 0.1f;
    const int frames = 400;
    const auto signal = whiteNoise (1, N * frames, s, 21u);
    for (int f = 0; f < frames; ++f)
    {
        auto block = slice (signal, f * N, N);
        p.analyseFrames (block);
        noise.markConsumed();   // a display draws every spectrum, so no maxima are merged
        tilted.markConsumed();
    }
    ASSERT_EQ (noise.getAverageCount(), frames);

    const double expected = N * (double) s * s;
    double sum = 0.0, sumSquares = 0.0;
    for (int k = 1; k < N / 2; ++k)
    {
        const double r = frontPower (noise, 0, k) / expected;
        sum += r;
        sumSquares += r * r;
    }
    const double mean = sum / (N / 2 - 1), spread = std::sqrt (sumSquares / (N / 2 - 1) - mean * mean);
    EXPECT_NEAR (mean, 1.0, 0.02) << "the expected level";
    EXPECT_NEAR (spread * std::sqrt ((double) frames), 1.0, 0.25) << "flat: bins spread as a mean of exponentials";

    // The tilt: the band around 4 kHz (two octaves up) against the band around 1 kHz.
    double at1k = 0.0, at4k = 0.0;
    for (int k = -10; k <= 10; ++k)
    {
        at1k += frontPower (tilted, 0, 21 + k) / frontPower (noise, 0, 21 + k);
        at4k += frontPower (tilted, 0, 85 + k) / frontPower (noise, 0, 85 + k);
    }
    EXPECT_NEAR (10.0 * std::log10 (at4k / at1k), 4.0, 0.1) << "+2 dB per octave over two octaves";
}

TEST (LegacyObserver, SampleRateAndLifetimeOfItsStores)
{
    Legacy::Ptr o (new Legacy (2, 1024, 44100.0f));
    EXPECT_EQ (o->getSampleRate(), 44100.0f);
    o->setSampleRate (48000.0f);
    EXPECT_EQ (o->getSampleRate(), 48000.0f) << "exactly the value set";
    EXPECT_FALSE (o->keepsComplexCopies());
    for (int i = 0; i <= 512; ++i)
        ASSERT_EQ (o->getWeights()[i], 0.0f) << "weights start at zero, not as the heap left them";

    o->observeSpectrum (spectrumWith (2, 1024, { { 1, 100, 2, 0 } }));
    FreqDataStore<double>::Ptr held;
    {
        const Legacy::ScopedRead read (*o);
        held = const_cast<FreqDataStore<double>*> (&read.getPower());   // a display keeps the store
    }
    EXPECT_EQ (held->getNumBins(), 513);
    o = nullptr;   // the observer goes; the display's store stays alive and intact
    EXPECT_EQ (held->getReferenceCount(), 1);
    EXPECT_EQ (held->getChannelPointer (1)[100], 4.0);
}
