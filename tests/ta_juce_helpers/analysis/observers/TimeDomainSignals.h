#pragma once

// Stereo test blocks of known correlation and RMS for the time-domain observers, and the
// double-precision sums they are checked against.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace obstest
{
/** A block of 'channels' x n samples, sample i of channel c = f (c, i). */
inline juce::AudioBuffer<float> makeBlock (int channels, int n, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

/** A sine of 'periods' whole periods over n samples, shifted by 'phase' radians. */
inline float sine (int i, int n, int periods, double amplitude = 1.0, double phase = 0.0)
{
    return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * periods * i / n + phase));
}

/** n samples of reproducible noise in -1 .. 1. */
inline std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

/** sum (a b) / sqrt (sum (a a) sum (b b)) of two channels in double precision; 0 for silence. */
inline double correlationOf (const juce::AudioBuffer<float>& b, int chA, int chB)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double x = b.getSample (chA, i), y = b.getSample (chB, i);
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    const double norm = std::sqrt (aa * bb);
    return norm / b.getNumSamples() > 1.0e-8 ? ab / norm : 0.0;
}
} // namespace obstest
