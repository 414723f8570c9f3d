/*
 * Feeds each added value into a 64-bit FNV-1a hash one byte at a time, lowest byte first. Floats
 * go in by their bits and pointers by their address widened to 64 bits.
 */
#include "ta_juce_helpers/analysis/base/TaJuceFrameKey.h"

#include <cstring>

void TaJuceFrameKey::addBytes (std::uint64_t v, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // The xor comes before the multiply, which is the FNV-1a order.
        m_hash ^= (v >> (8 * i)) & 0xffu;
        m_hash *= 1099511628211ull;     // FNV-1a's prime
    }
}

void TaJuceFrameKey::add (juce::uint32 v) noexcept
{
    addBytes (v, 4);
}

void TaJuceFrameKey::add (std::uint64_t v) noexcept
{
    addBytes (v, 8);
}

void TaJuceFrameKey::add (float v) noexcept
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    add (bits);
}

void TaJuceFrameKey::add (const void* p) noexcept
{
    add ((std::uint64_t) reinterpret_cast<std::uintptr_t> (p));
}
