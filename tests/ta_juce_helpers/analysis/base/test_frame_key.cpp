// The displays' frame key: FNV-1a over the bytes of the values added, lowest byte first,
// checked against the hashes of known byte strings.

#include "ta_juce_helpers/analysis/base/TaJuceFrameKey.h"

#include <gtest/gtest.h>

TEST (FrameKey, IsFnv1aOverTheBytesOfItsValuesLowestFirst)
{
    TaJuceFrameKey empty;
    EXPECT_EQ (empty.get(), 0xcbf29ce484222325ull) << "the offset basis";

    TaJuceFrameKey word;
    word.add ((juce::uint32) 0x64636261);                       // "abcd"
    EXPECT_EQ (word.get(), 0xfc179f83ee0724ddull);

    TaJuceFrameKey words;
    words.add ((juce::uint32) 0x64636261);
    words.add ((std::uint64_t) 0x6867666564636261ull);          // "abcd" + "abcdefgh"
    EXPECT_EQ (words.get(), 0x4ef52e374d9f27b5ull);

    TaJuceFrameKey one;
    one.add (1.0f);                                             // the bytes of 0x3f800000
    EXPECT_EQ (one.get(), 0x4b72477f9c5c2f98ull);

    TaJuceFrameKey swapped;
    swapped.add ((std::uint64_t) 0x6867666564636261ull);
    swapped.add ((juce::uint32) 0x64636261);
    EXPECT_NE (swapped.get(), words.get()) << "the order counts";
}
