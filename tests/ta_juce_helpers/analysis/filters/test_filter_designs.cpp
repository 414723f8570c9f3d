// Spectral filter responses: bins of frequencies, the ideal responses of every design and their
// edge cases, the designed (centred and windowed) response, powers, and designs that cannot run.

#include "support/TaLogCapture.h"
#include "ta_juce_helpers/analysis/filters/BandPassResponse.h"
#include "ta_juce_helpers/analysis/filters/HighCutResponse.h"
#include "ta_juce_helpers/analysis/filters/LowCutResponse.h"
#include "ta_juce_helpers/analysis/filters/RotatedComplementResponse.h"
#include "ta_juce_helpers/analysis/spectral/SpectralRowTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Store = SpectralFilterDesign::SpectrumStore;

/** The ideal response of a design (fillResponse into a fresh store). */
Store::Ptr idealOf (SpectralFilterDesign& d)
{
    auto store = d.createSpectrumStore();
    d.fillResponse (store);
    return store;
}

double gainAt (const Store& s, int bin) { return s.getChannelPointer (0)[bin].re; }
}

TEST (SpectralFilterDesign, BinsOfFrequencies)
{
    int N = 1024;
    SpectralFilterDesign d (N, 1);
    struct Case { double rate; float f; int bin; };
    const Case cases[] = {
        { 0.0, 1000.0f, 0 },          // no sample rate yet: every bin is 0
        { 48000.0, 500.0f, 10 },      // 10.67 truncated
        { 48000.0, 2000.0f, 42 },
        { 48000.0, 24000.0f, 512 },   // at most N/2
        { 48000.0, 1e30f, 512 },
        { 48000.0, -500.0f, -10 },    // negative frequencies give negative bins (toward zero)
        { 48000.0, -1e30f, -1073741824 },
        { 48000.0, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 44100.0, 43.06f, 0 },       // just under one bin (43.066 Hz)
        { 44100.0, 43.066406f, 1 },
    };
    for (const auto& c : cases)
    {
        d.setSampleRate (c.rate);
        EXPECT_EQ (d.getBinForFrequency (c.f), c.bin) << c.f << " Hz at " << c.rate;
    }
    N = 2048;   // the length is read at every use
    d.setSampleRate (48000.0);
    EXPECT_EQ (d.getBinForFrequency (2000.0f), 85);
}

TEST (SpectralFilterDesign, IdealResponses)
{
    const int N = 1024;
    const double h = 0.25;

    BandPassResponse band (N, 2, 1000.0f, 1.0f);
    band.setSampleRate (48000.0);
    BandPassResponse bandWithoutRate (N, 1, 1000.0f, 1.0f);
    LowCutResponse lowCut (N, 1, 1000.0f, 0.0f, (float) h);   // d 0
    lowCut.setSampleRate (48000.0);
    HighCutResponse highCut (N, 1, 1000.0f, 0.0f, (float) h); // d 0
    highCut.setSampleRate (48000.0);

    struct Case { const char* what; SpectralFilterDesign* design; std::function<double (int)> expected; };
    const Case cases[] = {
        { "band pass 1 kHz +-1 octave: bins 10 (500 Hz) to 42 (2 kHz)", &band, [] (int i) { return i >= 10 && i <= 42 ? 1.0 : 0.0; } },
        { "band pass without sample rate: only bin 0", &bandWithoutRate, [] (int i) { return i == 0 ? 1.0 : 0.0; } },
        { "low cut with d 0: the floor below the corner's bin, 1 from it", &lowCut, [h] (int i) { return i < 21 ? h : 1.0; } },
        { "high cut with d 0: 1 up to the corner's bin, the floor above", &highCut, [h] (int i) { return i <= 21 ? 1.0 : h; } },
    };
    for (const auto& c : cases)
    {
        const auto s = idealOf (*c.design);
        for (int i = 0; i <= N / 2; ++i)
        {
            ASSERT_NEAR (gainAt (*s, i), c.expected (i), 1e-6) << c.what << ", bin " << i;
            ASSERT_EQ (s->getChannelPointer (0)[i].im, 0.0) << c.what;
        }
    }

    // Only the first channel is drawn: the second keeps its zeros.
    const auto s = idealOf (band);
    EXPECT_EQ (s->getChannelPointer (1)[20].re, 0.0);
}

TEST (SpectralFilterDesign, ShapedCutsFollowTheirLogLines)
{
    const int N = 1024;
    // Low cut: corner 1 kHz (bin 21), d 0.5: g = exp(0.5 ln 512 + 0.5 ln 21) = 103.7; from the
    // floor 0.1 (in log gain) at bin 21 up to 1 at g, clamped to the floor below; five bins below
    // the corner continue the line.
    LowCutResponse lowCut (N, 1, 1000.0f, 0.5f, 0.1f);
    lowCut.setSampleRate (48000.0);
    const auto low = idealOf (lowCut);
    const double g = std::exp (0.5 * std::log (512.0) + 0.5 * std::log (21.0));
    const double k = std::log (0.1) / (std::log (21.0) - std::log (g));
    for (int i = 0; i <= N / 2; ++i)
    {
        double expected = 1.0;
        if (i < 16)
            expected = 0.1;
        else if (i <= g)
            expected = std::min (1.0, std::max (0.1, std::exp (k * (std::log ((double) i) - std::log (g)))));
        ASSERT_NEAR (gainAt (*low, i), expected, 2e-5) << "low cut, bin " << i;
    }

    // High cut: corner 2 kHz (bin 42), d 0.5: 1 below f = 21, then a log line with s = 2 / 21
    // reaching 0.0005 at f + 1/s = 31.5 and going on down, clamped to the floor 0.001; the floor
    // above bin 42.
    HighCutResponse highCut (N, 1, 2000.0f, 0.5f, 0.001f);
    highCut.setSampleRate (48000.0);
    const auto high = idealOf (highCut);
    for (int i = 0; i <= N / 2; ++i)
    {
        double expected = 0.001;
        if (i < 21)
            expected = 1.0;
        else if (i <= 42)
            expected = std::max (0.001, std::exp ((1.0 - (i - 21) * 2.0 / 21.0) * -std::log (0.0005) + std::log (0.0005)));
        ASSERT_NEAR (gainAt (*high, i), expected, 2e-5) << "high cut, bin " << i;
    }
}

TEST (SpectralFilterDesign, RotatedComplementOfABandPass)
{
    const int N = 1024;
    BandPassResponse band (N, 1, 1000.0f, 1.0f);
    band.setSampleRate (48000.0);

    for (const float theta : { 0.0f, 1.0f, -2.5f })
    {
        RotatedComplementResponse reject (N, 1, &band, theta);
        reject.setSampleRate (48000.0);
        const auto s = idealOf (reject);
        for (int i = 0; i <= N / 2; ++i)
        {
            const bool inBand = i >= 10 && i <= 42;
            const auto z = s->getChannelPointer (0)[i];
            ASSERT_NEAR (z.re, inBand ? 0.0 : std::cos ((double) theta), 1e-7) << theta << ", bin " << i;
            ASSERT_NEAR (z.im, inBand ? 0.0 : std::sin ((double) theta), 1e-7) << theta << ", bin " << i;
        }
    }

    // Without an inner design (or with itself) the response is unity.
    RotatedComplementResponse alone (N, 1, nullptr, 1.0f);
    RotatedComplementResponse self (N, 1, nullptr, 1.0f);
    self.setInner (&self);
    for (auto* d : { &alone, &self })
    {
        const auto s = idealOf (*d);
        EXPECT_EQ (gainAt (*s, 100), 1.0);
        EXPECT_EQ (s->getChannelPointer (0)[100].im, 0.0);
    }
}

TEST (SpectralFilterDesign, DesignedResponseIsALinearPhaseFilterOfTheWindowsLength)
{
    // Unity through a rectangular window of L taps: the impulse is one tap at h = (L - 1) / 2, so
    // every bin is e^(+2 pi i k h / N): magnitude 1, a linear phase. An even length has its
    // centre half a tap before the middle (h = L / 2 - 1), the longest ones end at N.
    const int N = 512;
    for (const int L : { 1, 2, 100, 101, 255, 256, 341, 342 })
    {
        SpectralFilterDesign d (N, 2);
        d.setWindow (new FFTWindow (L, FFTWindow::rectangular));
        ASSERT_TRUE (d.design());
        const auto r = d.getResponse();
        ASSERT_NE (r, nullptr);
        const int h = (L - 1) / 2;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k <= N / 2; ++k)
            {
                const double phase = 2.0 * juce::MathConstants<double>::pi * k * h / N;
                ASSERT_NEAR (r->getChannelPointer (c)[k].re, std::cos (phase), 1e-6) << "L " << L << ", bin " << k;
                ASSERT_NEAR (r->getChannelPointer (c)[k].im, std::sin (phase), 1e-6) << "L " << L << ", bin " << k;
            }
    }

    // A band pass through a Hann window: the taps are symmetric about h and vanish beyond L.
    BandPassResponse band (N, 1, 4000.0f, 1.0f);   // bins 21 to 85
    band.setSampleRate (48000.0);
    band.setWindow (new FFTWindow (129, FFTWindow::hann));
    ASSERT_TRUE (band.design());
    FFTScratchSlot slot;
    slot.allocate (N);
    std::vector<float> taps ((size_t) N);
    ASSERT_TRUE (SpectralRowTransforms::rowToSamples (slot, N, band.getResponse()->getChannelPointer (0), taps.data(), N));
    for (int j = 0; j < 64; ++j)
        EXPECT_NEAR (taps[(size_t) (64 - j)], taps[(size_t) (64 + j)], 1e-6) << j;
    for (int j = 129; j < N; ++j)
        ASSERT_NEAR (taps[(size_t) j], 0.0f, 1e-6) << j;
    // In the middle of the pass band the gain is close to 1, far outside close to 0.
    const auto mid = band.getResponse()->getChannelPointer (0)[50];
    const auto far = band.getResponse()->getChannelPointer (0)[200];
    EXPECT_NEAR (std::hypot (mid.re, mid.im), 1.0, 0.05);
    EXPECT_LT (std::hypot (far.re, far.im), 0.01);
}

TEST (SpectralFilterDesign, PowerRaisesEveryDesignedBin)
{
    const int N = 256;
    BandPassResponse once (N, 1, 3000.0f, 1.0f), squared (N, 1, 3000.0f, 1.0f), cubed (N, 1, 3000.0f, 1.0f);
    for (auto* d : { &once, &squared, &cubed })
    {
        d->setSampleRate (44100.0);
        d->setWindow (new FFTWindow (85, FFTWindow::blackman));
    }
    squared.setPower (2);
    cubed.setPower (3);
    for (auto* d : { &once, &squared, &cubed })
        ASSERT_TRUE (d->design());

    for (int k = 0; k <= N / 2; ++k)
    {
        const auto z = once.getResponse()->getChannelPointer (0)[k];
        const auto z2 = squared.getResponse()->getChannelPointer (0)[k];
        const auto z3 = cubed.getResponse()->getChannelPointer (0)[k];
        ASSERT_NEAR (z2.re, z.re * z.re - z.im * z.im, 1e-12) << k;
        ASSERT_NEAR (z2.im, 2 * z.re * z.im, 1e-12) << k;
        ASSERT_NEAR (std::hypot (z3.re, z3.im), std::pow (std::hypot (z.re, z.im), 3.0), 1e-12) << k;
    }
}

TEST (SpectralFilterDesign, DesignsThatCannotRunChangeNothing)
{
    int N = 512;
    struct Case { const char* what; int N; int windowLength; bool hasWindow; };
    const Case cases[] = {
        { "a window longer than the transform", 512, 513, true },
        { "no window", 512, 0, false },
        { "a length that is not one of the engine's", 500, 101, true },
    };
    for (const auto& c : cases)
    {
        N = c.N;
        SpectralFilterDesign d (N, 1);
        if (c.hasWindow)
            d.setWindow (new FFTWindow (c.windowLength, FFTWindow::hann));
        const tatest::LogCapture log;
        EXPECT_FALSE (d.design()) << c.what;
        EXPECT_EQ (d.getResponse(), nullptr) << c.what;
        EXPECT_EQ (log.problems().size(), 1) << c.what;
    }
}

TEST (SpectralFilterDesign, AScratchInUseKeepsTheIdealResponseRaisedToThePower)
{
    const int N = 256;
    FFTScratchSlot shared;
    shared.allocate (N);
    BandPassResponse d (N, 1, 3000.0f, 1.0f);
    d.setSampleRate (44100.0);
    d.setWindow (new FFTWindow (85, FFTWindow::hann));
    d.setPower (2);
    d.shareScratch (shared);

    const FFTScratchLease held (shared);   // another user holds the buffers
    ASSERT_TRUE (d.design());
    const auto ideal = idealOf (d);
    for (int k = 0; k <= N / 2; ++k)
        ASSERT_EQ (d.getResponse()->getChannelPointer (0)[k].re, gainAt (*ideal, k) * gainAt (*ideal, k)) << k;
}
