#pragma once

// Test signals and exact comparisons of sample blocks.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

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

/** Feeds noise through the processor in blocks of blockSize and checks that every block comes
    out with the input's bits (a processor at its defaults passes audio unchanged). */
inline ::testing::AssertionResult passesAudioBitForBit (juce::AudioProcessor& p, int channels, int blockSize, int blocks)
{
    juce::MidiBuffer midi;
    const auto input = noise (channels, blockSize * blocks, 7u + (unsigned) blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, b * blockSize, blockSize);

        p.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            if (! bitIdentical (block.getReadPointer (c), input.getReadPointer (c, b * blockSize), blockSize))
                return ::testing::AssertionFailure() << "block " << b << " channel " << c;
    }
    return ::testing::AssertionSuccess();
}
} // namespace tatest
