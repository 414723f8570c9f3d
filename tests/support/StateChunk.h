#pragma once

// Session-state chunks in tests: building one by hand ("VC2!", length, settings text, a zero
// byte, the product block), saving and restoring a processor's, and reading their two texts.

#include <juce_audio_processors/juce_audio_processors.h>

namespace tatest
{
/** A chunk: "VC2!", a length (the text's unless given), the text, a zero byte, the product block. */
inline juce::MemoryBlock makeChunk (const juce::String& settingsText, const juce::String& productText = {},
                                    juce::int64 lengthField = -1)
{
    juce::MemoryBlock mb;
    juce::MemoryOutputStream out (mb, false);
    out.write ("VC2!", 4);
    const auto length = lengthField >= 0 ? (juce::uint32) lengthField : (juce::uint32) settingsText.getNumBytesAsUTF8();
    out.writeInt ((int) length);
    out.write (settingsText.toRawUTF8(), settingsText.getNumBytesAsUTF8());
    out.writeByte (0);
    out.write (productText.toRawUTF8(), productText.getNumBytesAsUTF8());
    out.flush();
    return mb;
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    return mb;
}

inline void restoreState (juce::AudioProcessor& p, const juce::MemoryBlock& mb)
{
    p.setStateInformation (mb.getData(), (int) mb.getSize());
}

/** The settings text of a chunk (between the length field and the zero byte). */
inline juce::String settingsTextOf (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return {};
    auto* b = static_cast<const juce::uint8*> (chunk.getData());
    const juce::uint32 length = (juce::uint32) b[4] | ((juce::uint32) b[5] << 8) | ((juce::uint32) b[6] << 16) | ((juce::uint32) b[7] << 24);
    if ((size_t) length + 9 > chunk.getSize())
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (b + 8), (int) length);
}

/** The product block of a chunk (after the zero byte). */
inline juce::String productTextOf (const juce::MemoryBlock& chunk)
{
    const auto settings = settingsTextOf (chunk);
    const size_t start = settings.getNumBytesAsUTF8() + 9;
    if (start > chunk.getSize())
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + start, (int) (chunk.getSize() - start));
}
} // namespace tatest
