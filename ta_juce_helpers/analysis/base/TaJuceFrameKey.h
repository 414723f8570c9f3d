#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What a display drew, or would draw now, as one number: FNV-1a (64 bits) over the bytes of
    the values added, in order. A display keeps its last frame's key and compares a poll's with
    it; equal keys stand for equal pictures (a difference that hashes alike is possible, though
    far too rare to see).

    A plain value; allocates nothing. */
class TaJuceFrameKey
{
public:
    /** The four bytes of v, the lowest first. */
    void add (juce::uint32 v) noexcept;
    /** The eight bytes of v, the lowest first. */
    void add (std::uint64_t v) noexcept;
    /** The bits of v (so 0 and -0, or two NaNs, may differ). */
    void add (float v) noexcept;
    /** The address (an object is named by where it lives). */
    void add (const void* p) noexcept;

    std::uint64_t get() const noexcept      { return m_hash; }

private:
    void addBytes (std::uint64_t v, int count) noexcept;

    std::uint64_t m_hash = 14695981039346656037ull;     // FNV-1a's offset basis
};
