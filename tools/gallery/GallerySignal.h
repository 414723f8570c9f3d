#pragma once

// The display gallery's known signal: six channels in 5.1 order (L, R, C, LFE, Ls, Rs), made
// from sines at known frequencies and levels and noise from a fixed seed. Levels swell slowly
// so that every meter moves; R's 220 Hz tone turns from L's tone into its inverted copy and
// back every ten seconds (the correlation displays swing from +1 to -1), and Rs is always the
// inverted copy of Ls.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <iterator>

namespace tagallery
{
class GallerySignal
{
public:
    static constexpr int numChannels = 6;
    static constexpr juce::int64 noiseSeed = 0x5eed;

    /** One sine: channel, frequency (Hz) and peak level (dBFS). */
    struct Tone { int channel; double frequency; float levelDb; };
    static constexpr Tone tones[] =
    {
        { 0, 220.0, -12.0f }, { 0, 3000.0, -24.0f },
        { 1, 220.0, -12.0f }, { 1, 5000.0, -24.0f },   // R's 220 Hz follows polarityAt
        { 2, 1000.0, -14.0f },
        { 3, 60.0, -12.0f },
    };
    /** Noise (uniform, peak level in dBFS) per channel; Rs has none of its own: it is -Ls. */
    static constexpr float noiseDb[numChannels] = { -42.0f, -42.0f, -48.0f, -60.0f, -24.0f, 0.0f };
    /** Each channel's swell: the gain goes between 1 and 1 - depth at this rate (Hz); Ls and Rs
        swell together. */
    static constexpr double swellHz[numChannels] = { 0.20, 0.25, 0.30, 0.15, 0.35, 0.35 };
    static constexpr float swellDepth = 0.75f;

    /** The factor of R's 220 Hz tone at a time (s): cos (2 pi 0.1 t), +1 (L's tone) to -1
        (its inverted copy). */
    static double polarityAt (double seconds) noexcept    { return std::cos (2.0 * juce::MathConstants<double>::pi * 0.1 * seconds); }

    GallerySignal() noexcept                                { prepare (48000.0); }

    /** Starts again from time 0 at this rate. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
        position = 0;
        random.setSeed (noiseSeed);
        for (size_t i = 0; i < std::size (tones); ++i)
            toneGain[i] = juce::Decibels::decibelsToGain ((double) tones[i].levelDb);
        for (int c = 0; c < numChannels; ++c)
            noiseGain[c] = juce::Decibels::decibelsToGain (noiseDb[c], -1000.0f);
    }

    /** Writes the next numSamples samples into the first six channels of the buffer (it must
        have them and the room). Audio thread: no allocation, no lock. */
    void render (juce::AudioBuffer<float>& out, int numSamples) noexcept
    {
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        for (int n = 0; n < numSamples; ++n)
        {
            const double t = (double) (position + n) / sampleRate;
            float sample[numChannels] = {};

            for (size_t i = 0; i < std::size (tones); ++i)
            {
                const auto& tone = tones[i];
                const double factor = toneGain[i] * (tone.channel == 1 && tone.frequency == 220.0 ? polarityAt (t) : 1.0);
                sample[tone.channel] += (float) (factor * std::sin (twoPi * tone.frequency * t));
            }

            for (int c = 0; c < numChannels - 1; ++c)
                sample[c] += noiseGain[c] * (2.0f * random.nextFloat() - 1.0f);
            sample[5] = -sample[4];

            for (int c = 0; c < numChannels; ++c)
                out.setSample (c, n, sample[c] * swellOf (c, t));
        }
        position += numSamples;
    }

    double getSampleRate() const noexcept     { return sampleRate; }
    /** The swell's gain of a channel at a time (s). */
    static float swellOf (int channel, double t) noexcept
    {
        return 1.0f - swellDepth * 0.5f * (1.0f - (float) std::cos (2.0 * juce::MathConstants<double>::pi * swellHz[channel] * t));
    }

private:
    double sampleRate = 48000.0;
    juce::int64 position = 0;
    juce::Random random { noiseSeed };
    double toneGain[std::size (tones)] {};
    float noiseGain[numChannels] {};
};
} // namespace tagallery
