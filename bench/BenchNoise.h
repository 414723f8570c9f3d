#pragma once

// The test signal of the alignment benchmarks: a white noise that every run reproduces.

#include <juce_core/juce_core.h>

namespace bench
{
/** A reproducible white noise in [-0.5, 0.5]: a hash of the sample index and a seed. */
inline float noiseAt (juce::int64 t, unsigned seed)
{
    juce::uint32 x = (juce::uint32) t * 2654435761u ^ (seed * 40503u + 0x9e3779b9u);
    x ^= x >> 15; x *= 0x2c1b3c6du; x ^= x >> 12; x *= 0x297a2d39u; x ^= x >> 15;
    return (float) ((double) x / 4294967295.0 * 2.0 - 1.0) * 0.5f;
}
} // namespace bench
