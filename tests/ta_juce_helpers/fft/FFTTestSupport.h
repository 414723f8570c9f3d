#pragma once

// Shared helpers of the FFT tests: the tables of a length's kernels, signals, bitwise
// comparison and hashing of results.

#include "fft/FFTReferenceTransform.h"
#include "ta_juce_helpers/fft/FFTKernelPools.h"
#include "ta_juce_helpers/fft/FFTLengths.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace fft_test
{
inline std::vector<int> allLog2Lengths()
{
    std::vector<int> v;
    for (int l2 = FFTLengths::minLog2; l2 <= FFTLengths::maxLog2; ++l2)
        v.push_back (l2);
    return v;
}

/** Calls fn (kernel) with the pooled double kernel of that length in slot 0 (read-only use). */
template <typename Fn>
void withTableKernel (int l2, Fn&& fn)
{
    FFTKernelPools::withDoubleKernel (l2, 0, [&] (auto& kernel) { fn (std::as_const (kernel)); });
}

/** The tables of the engine's kernels of that length, for the transcription. */
inline fft_reference::Tables tablesFor (int l2)
{
    fft_reference::Tables t;
    withTableKernel (l2, [&] (const auto& kernel) { t = fft_reference::tablesOf (kernel, l2); });
    return t;
}

/** The instruction sets of the transform code that this processor runs. */
inline std::vector<FFTInstructionSet> instructionSetsHere()
{
    std::vector<FFTInstructionSet> sets;
    for (int s = 0; s <= (int) FFTInstructionSets::best(); ++s)
        sets.push_back ((FFTInstructionSet) s);
    return sets;
}

/** Limits the transforms to one instruction set for a scope. */
struct ScopedInstructionSet
{
    explicit ScopedInstructionSet (FFTInstructionSet set) { FFTInstructionSets::limit (set); }
    ~ScopedInstructionSet() { FFTInstructionSets::limit (FFTInstructionSet::avx512); }
};

inline std::vector<double> randomSignal (int n, uint64_t seed, double amplitude = 1.0)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<double> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

/** Integers in -1000 .. 1000 from a multiplicative hash of the index. */
inline std::vector<double> integerSignal (int n, uint32_t salt)
{
    std::vector<double> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (double) ((((uint32_t) i + salt) * 2654435761u) % 2001u) - 1000.0;
    return v;
}

inline bool bitsEqual (const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}

/** FNV-1a, 64 bits, over the bytes of the values. */
inline uint64_t hashBits (const double* values, size_t count, uint64_t h = 14695981039346656037ull)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (values);
    for (size_t i = 0; i < count * sizeof (double); ++i)
    {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

inline uint64_t hashBits (const std::vector<double>& v, uint64_t h = 14695981039346656037ull)
{
    return hashBits (v.data(), v.size(), h);
}
}
