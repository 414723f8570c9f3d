// The display gallery's known signal and what its processor hands the displays: Rs is Ls
// inverted, the signal starts again the same after a prepare, the host hears L and R, and the
// observers see the levels and the L / R correlation the signal is made of.

#include "GalleryProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using tagallery::GalleryProcessor;
using tagallery::GallerySignal;

namespace
{
constexpr double rate = 48000.0;

/** The next `seconds` of the signal, six channels. */
juce::AudioBuffer<float> render (GallerySignal& signal, double seconds)
{
    juce::AudioBuffer<float> out (GallerySignal::numChannels, (int) (seconds * rate));
    signal.render (out, out.getNumSamples());
    return out;
}

/** The gallery's processor, stereo at 48 kHz in blocks of 480, the way a host makes it. */
std::unique_ptr<GalleryProcessor> makeProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<GalleryProcessor> p (new GalleryProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->setRateAndBufferSizeDetails (rate, 480);
    p->prepareToPlay (rate, 480);
    return p;
}

/** Runs `seconds` of blocks (the host's input is ignored); the last block's output. */
juce::AudioBuffer<float> play (GalleryProcessor& p, double seconds)
{
    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;
    for (int n = 0; n < (int) (seconds * rate / 480); ++n)
    {
        block.clear();
        p.processBlock (block, midi);
    }
    return block;
}
} // namespace

TEST (GallerySignal, RsIsLsInvertedAndAPrepareStartsTheSameSignalAgain)
{
    GallerySignal signal;
    signal.prepare (rate);
    const auto first = render (signal, 0.5);
    for (int n = 0; n < first.getNumSamples(); ++n)
        ASSERT_EQ (first.getSample (5, n), -first.getSample (4, n)) << n;
    EXPECT_GT (first.getMagnitude (4, 0, first.getNumSamples()), 0.01f);

    // Later samples differ (the noise goes on); after a prepare the same samples come again.
    const auto later = render (signal, 0.5);
    EXPECT_NE (later.getSample (4, 100), first.getSample (4, 100));
    signal.prepare (rate);
    const auto again = render (signal, 0.5);
    for (int c = 0; c < GallerySignal::numChannels; ++c)
        for (int n = 0; n < first.getNumSamples(); n += 97)
            ASSERT_EQ (again.getSample (c, n), first.getSample (c, n)) << c << ", " << n;
}

TEST (GallerySignal, EachChannelPeaksNearItsTonesAndSwellsDown)
{
    // Peaks over 0.1 s at full swell (t = 0) and at the swell's low point of the LFE (1 / 0.3 s
    // = 3.33 s: -12 dB): the LFE's 60 Hz tone at -12 dBFS, then 12 dB lower.
    GallerySignal signal;
    signal.prepare (rate);
    const auto start = render (signal, 0.1);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (start.getMagnitude (3, 0, start.getNumSamples())), -12.0f, 0.5f);
    // L: 220 Hz at -12 dB plus 3 kHz at -24 dB plus a little noise: above the louder tone, below
    // the sum of all three peaks (-9.8 dB).
    const float l = juce::Decibels::gainToDecibels (start.getMagnitude (0, 0, start.getNumSamples()));
    EXPECT_GT (l, -12.0f);
    EXPECT_LT (l, -9.8f);

    render (signal, 1.0 / (2.0 * GallerySignal::swellHz[3]) - 0.15);
    const auto low = render (signal, 0.1);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (low.getMagnitude (3, 0, low.getNumSamples())), -24.0f, 0.7f);
}

TEST (GalleryProcessor, TheHostHearsLAndRAndTheObserversFollowTheSignal)
{
    auto p = makeProcessor();
    GallerySignal reference;
    reference.prepare (rate);

    // The first block's output is the signal's L and R, whatever came in.
    juce::AudioBuffer<float> block (2, 480);
    block.clear();
    for (int n = 0; n < 480; ++n)
    {
        block.setSample (0, n, 0.5f);
        block.setSample (1, n, -0.5f);
    }
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    const auto expected = render (reference, 480.0 / rate);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 480; ++n)
            ASSERT_EQ (block.getSample (c, n), expected.getSample (c, n)) << c << ", " << n;

    // Peak levels per channel: the LFE near -12 dB at the start.
    play (*p, 0.1);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (p->peakLevels[3]->getLevel()), -12.0f, 0.5f);

    // R's 220 Hz tone is L's at t = 0 and its inverted copy at t = 5 s: the correlation swings
    // from clearly positive to clearly negative.
    struct Case { double until; bool positive; };
    const Case cases[] = { { 0.5, true }, { 5.0, false }, { 10.0, true } };
    double now = 0.1 + 480.0 / rate;
    for (const auto& c : cases)
    {
        play (*p, c.until - now);
        now = c.until;
        const float r = p->correlation->getCorrelation();
        if (c.positive)
            EXPECT_GT (r, 0.5f) << c.until;
        else
            EXPECT_LT (r, -0.5f) << c.until;
    }

    // Spectra reached the graphs' and the surround displays' observers.
    EXPECT_GT (p->graphSpectra[0]->getSwapCount(), 0);
    FreqDataStore<ComplexType<double>>::Ptr spectrum;
    p->surroundSpectra->readDoubleBufferedData (spectrum);
    ASSERT_NE (spectrum, nullptr);
    ASSERT_EQ (spectrum->getNumChannels(), GallerySignal::numChannels);
    // Bin 1 of 256 at 48 kHz is 187.5 Hz, next to L's 220 Hz tone: L has energy there, Rs the
    // same as Ls.
    EXPECT_GT (std::abs (spectrum->getChannelPointer (0)[1].re), 0.0);
    for (int k = 1; k < spectrum->getNumBins(); ++k)
        ASSERT_NEAR (spectrum->getChannelPointer (5)[k].re, -spectrum->getChannelPointer (4)[k].re, 1.0e-9) << k;
}
