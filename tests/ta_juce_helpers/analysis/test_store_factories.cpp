// The store factories of the frame processor, the filter design and the peak observer: a new
// zero-filled store of the owner's channel count and transform length, whose only reference is
// the caller's.

#include "AnalysisTestSupport.h"
#include "ta_juce_helpers/analysis/filters/SpectralFilterDesign.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainPeak.h"

#include <gtest/gtest.h>

namespace
{
bool isZero (double v) { return v == 0.0; }
bool isZero (ComplexType<double> z) { return z.re == 0.0 && z.im == 0.0; }

template <typename Store>
void expectStore (const juce::ReferenceCountedObjectPtr<Store>& s, int channels, int bins, const char* who, int fftSize)
{
    ASSERT_NE (s, nullptr) << who;
    EXPECT_EQ (s->getReferenceCount(), 1) << who << ": the caller's is the only reference";
    EXPECT_EQ (s->getNumChannels(), channels) << who << ", " << fftSize;
    EXPECT_EQ (s->getNumBins(), bins) << who << ", " << fftSize;
    EXPECT_EQ (s->getNumElements(), (size_t) std::max (channels, 0) * (size_t) bins) << who << ", " << fftSize;
    for (size_t i = 0; i < s->getNumElements(); ++i)
        ASSERT_TRUE (isZero (s->getData()[i])) << who << ": zero-filled";
}
}

TEST (StoreFactories, SizedByTransformLengthAndChannelCount)
{
    struct Case { int fftSize, channels, bins; };
    const Case cases[] = { { 1024, 2, 513 }, { 1025, 2, 513 }, { 256, 1, 129 }, { 131072, 6, 65537 },
                           { 2, 3, 2 }, { 0, 2, 1 }, { -4, 2, 0 }, { 1024, 0, 513 } };
    for (const auto& c : cases)
    {
        anatest::HopProcessor processor (c.fftSize, 1);
        processor.prepare (c.channels, 64);
        expectStore (processor.createSpectrumStore(), c.channels, c.bins, "frame processor", c.fftSize);

        int size = c.fftSize;
        const SpectralFilterDesign design (size, c.channels);
        expectStore (design.createSpectrumStore(), c.channels, c.bins, "filter design", c.fftSize);

        TaJuceObserverFrequencyDomainPeak peak;
        peak.setSize (c.fftSize, c.channels);
        expectStore (peak.createPowerSpectrumStore(), c.channels, c.bins, "peak observer", c.fftSize);
    }
}

TEST (StoreFactories, TheProcessorsSpectrumAndTheObserversStoresComeFromThem)
{
    anatest::HopProcessor processor (2048, 512);
    processor.prepare (3, 256);
    const auto spectrum = processor.getSpectrum();
    EXPECT_EQ (spectrum->getNumChannels(), 3);
    EXPECT_EQ (spectrum->getNumBins(), 1025);

    TaJuceObserverFrequencyDomainPeak peak;
    peak.prepare (3, 2048, 48000.0f);
    FreqDataStore<double>::Ptr levels, peaks;
    peak.readLevelsAndPeaks (levels, peaks);
    EXPECT_EQ (levels->getNumChannels(), 3);
    EXPECT_EQ (peaks->getNumBins(), 1025);
    EXPECT_EQ (peak.getFftSize(), 2048);
    EXPECT_EQ (peak.getNumChannels(), 3);
}
