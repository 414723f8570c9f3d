#pragma once

// Shared pieces of the processor tests: instances made as a host makes them
// (VelidorInstances.h), the play head of tests/support, and signal helpers.

#include <gtest/gtest.h>

#include "velidor/support/VelidorInstances.h"
#include "support/TestPlayHead.h"

#include <cstring>
#include <random>

namespace tatest
{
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

inline bool bitIdentical (const float* a, const float* b, int n)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}
} // namespace tatest
