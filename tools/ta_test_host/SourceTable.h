#pragma once

// One sound source for checks that align tracks: made before the audio starts, read on the
// audio thread without locks or allocation.

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace tahost
{

/** Decaying bursts of noise, a little like drum hits, repeating after 2^18 samples (longer
    than a capture); 0 before sample 0. */
class SourceTable
{
public:
    SourceTable() : samples ((size_t) size)
    {
        for (int t = 0; t < size; ++t)
        {
            juce::uint32 x = (juce::uint32) t * 2654435761u + 0x9e3779b9u;
            x ^= x >> 15; x *= 0x2c1b3c6du; x ^= x >> 12; x *= 0x297a2d39u; x ^= x >> 15;
            const float envelope = std::exp (-(float) (t % 12000) / 1500.0f);
            samples[(size_t) t] = ((float) x / 4294967295.0f * 2.0f - 1.0f) * 0.5f * envelope;
        }
    }

    float at (juce::int64 t) const noexcept    { return t < 0 ? 0.0f : samples[(size_t) (t & (size - 1))]; }

private:
    static constexpr juce::int64 size = 1 << 18;
    std::vector<float> samples;
};

} // namespace tahost
