#pragma once

// Test signals and exact comparisons of sample blocks.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <random>

namespace tatest
{
/** Uniform noise in -1..1, the same for the same seed. */
inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

/** True when the two blocks hold the same bits. */
inline bool bitIdentical (const float* a, const float* b, int n)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}
} // namespace tatest
