#pragma once

// Shared pieces of the spectral analysis tests: a frame processor with a chosen hop, hooks that
// count or change frames, and spectra and signals with a known content.

#include "ta_juce_helpers/analysis/spectral/SpectralFrameProcessor.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <random>

namespace anatest
{
/** The transform length that a test processor references (a base, so it exists first). */
struct FftSizeHolder
{
    int fftSize;
};

/** A frame processor whose hop is set by the test (the transform length lives beside it). */
class HopProcessor : private FftSizeHolder, public SpectralFrameProcessor
{
public:
    HopProcessor (int size, int hop) : FftSizeHolder { size }, SpectralFrameProcessor (fftSize), m_hop (hop) {}

    int getHopSize() const override         { return m_hop; }
    void setHop (int hop)                   { m_hop = hop; }
    void setFftSizeValue (int n)            { fftSize = n; }

private:
    int m_hop;
};

/** Counts the frames it sees and may change each spectrum (called with the store). */
class FrameHook : public SpectrumHook
{
public:
    std::function<void (FreqDataStore<ComplexType<double>>&)> change;
    int frames = 0;

    void processSpectrum (FreqDataStore<ComplexType<double>>::Ptr spectrum) override
    {
        ++frames;
        if (change && spectrum != nullptr)
            change (*spectrum);
    }
};

/** A sine of amplitude a that falls on bin k of an N-point transform. */
inline juce::AudioBuffer<float> sineOnBin (int channels, int samples, int N, int k, float a)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, a * (float) std::sin (2.0 * juce::MathConstants<double>::pi * k * i / N));
    return b;
}

/** Gaussian white noise of standard deviation sigma, the same for the same seed. */
inline juce::AudioBuffer<float> whiteNoise (int channels, int samples, float sigma, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    std::mt19937 rng (seed);
    std::normal_distribution<float> d (0.0f, sigma);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

/** A spectrum store whose every bin of every channel is value. */
inline FreqDataStore<ComplexType<double>>::Ptr constantSpectrum (int channels, int N, ComplexType<double> value)
{
    FreqDataStore<ComplexType<double>>::Ptr s (new FreqDataStore<ComplexType<double>> (channels, N));
    std::fill (s->getData(), s->getData() + s->getNumElements(), value);
    return s;
}

/** Whether two buffers hold the same shape and the same sample values. */
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

/** Samples start .. start + n of a buffer's channel, as a block of its own. */
inline juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& b, int start, int n)
{
    juce::AudioBuffer<float> s (b.getNumChannels(), n);
    for (int c = 0; c < b.getNumChannels(); ++c)
        s.copyFrom (c, 0, b, c, start, n);
    return s;
}
} // namespace anatest
