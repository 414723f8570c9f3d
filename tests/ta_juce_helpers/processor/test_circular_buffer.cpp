/*
 * Tests for a growable multichannel ring and for a delay line that uses it. Each test writes a
 * synthetic stream where every sample's value encodes its channel and stream position, so any
 * lost, repeated or misplaced sample shows up as a wrong value. The helpers below build blocks
 * from that stream and check read-back against it. The ring tests follow read and write positions
 * and the fill through wrapping, growth, negative and oversized counts. The delay tests push
 * blocks, then compare each output sample with the input shifted by the delay in force, or with
 * silence where no history exists.
 */
#include <gtest/gtest.h>

#include "ta_juce_helpers/processor/CircularAudioBuffer.h"

#include <vector>

namespace
{
    // A sample value that tells channel and stream position apart (exact in float).
    float sampleAt (int channel, juce::int64 t)
    {
        // Channel 1 at position 5 gives 1000006. The +1 keeps every stream sample nonzero, so it
        // always differs from silence (0.0f). Values stay exact in float while below 2^24, which
        // the short streams and few channels here respect.
        return (float) (channel * 1000000 + t + 1);
    }

    juce::AudioBuffer<float> makeBlock (int numChannels, juce::int64 firstSample, int numSamples)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (c, i, sampleAt (c, firstSample + i));

        return block;
    }

    // Writes numSamples of the test stream starting at stream position first.
    void writeStream (CircularAudioBuffer& ring, juce::int64 first, int numSamples)
    {
        // The block takes the ring's channel count, so every ring channel receives stream data.
        auto block = makeBlock (ring.getNumChannels(), first, numSamples);
        // Passing true advances the write position, so the samples become readable. With false the
        // fill stays 0, as AddMixesOntoWhatWasWrittenWithoutAdvance checks.
        ring.write (block, true);
    }

    // Expects the first n samples of every channel to be the stream from position first.
    void expectStream (const juce::AudioBuffer<float>& block, juce::int64 first, int n)
    {
        // A failing ASSERT_EQ returns from this helper only. The failure is recorded, but the
        // calling test carries on.
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (block.getSample (c, i), sampleAt (c, first + i)) << "channel " << c << " sample " << i;
    }
}

//==============================================================================
TEST (CircularAudioBuffer, FifoKeepsOrderAcrossWrapAndGrowth)
{
    // Default construction gives 2 channels and an empty ring, which grows on demand.
    CircularAudioBuffer ring;
    juce::int64 written = 0, readSoFar = 0;

    // Mixed write and read sizes make the ring wrap and grow while the read
    // position sits in the middle of it.
    const int writes[] = { 5, 3, 12, 1, 40, 7, 64 };
    // No read exceeds the fill at that moment, so each read must return its full count. Fills run
    // 3, 2, 4, 5, 15, 13, 57. The zero-size read in round four is deliberate.
    const int reads[]  = { 2, 4, 10, 0, 30, 9, 20 };

    for (size_t k = 0; k < std::size (writes); ++k)
    {
        writeStream (ring, written, writes[k]);
        written += writes[k];
        ASSERT_EQ (ring.getNumAvailable(), (int) (written - readSoFar));
        // The ring may grow but must never be smaller than its unread contents.
        ASSERT_GE (ring.getSize(), ring.getNumAvailable());

        juce::AudioBuffer<float> out (2, reads[k]);
        ASSERT_EQ (ring.read (out, reads[k]), reads[k]);
        expectStream (out, readSoFar, reads[k]);
        readSoFar += reads[k];
    }

    juce::AudioBuffer<float> rest (2, 1);
    const int remaining = (int) (written - readSoFar);
    // 132 samples were written and 75 read, so 57 remain. Asking for 1000 returns 57 and resizes
    // rest from 1 sample to 57.
    EXPECT_EQ (ring.read (rest, 1000), remaining);
    EXPECT_EQ (rest.getNumSamples(), remaining);
    expectStream (rest, readSoFar, remaining);
    EXPECT_EQ (ring.getNumAvailable(), 0);
}

TEST (CircularAudioBuffer, PeekEnlargesShortBufferAndDoesNotConsume)
{
    CircularAudioBuffer ring;
    writeStream (ring, 0, 30);

    juce::AudioBuffer<float> out (2, 10);
    // 30 are available out of 100 asked for, so out grows from 10 to 30 samples. The fill is
    // unchanged afterwards.
    EXPECT_EQ (ring.peek (out, 100), 30);
    EXPECT_EQ (out.getNumSamples(), 30);
    expectStream (out, 0, 30);
    EXPECT_EQ (ring.getNumAvailable(), 30);

    // The pointer variant copies only what fits the caller's count.
    std::vector<float> left (8), right (8);
    float* channels[] = { left.data(), right.data() };
    // Unlike the buffer variant, the pointer variant cannot resize, so only 8 of the 30 samples
    // are copied.
    EXPECT_EQ (ring.peek (channels, 2, 8), 8);
    EXPECT_EQ (left[7], sampleAt (0, 7));
    EXPECT_EQ (right[0], sampleAt (1, 0));
}

TEST (CircularAudioBuffer, ConsumedSamplesAreSilentForLaterAdds)
{
    CircularAudioBuffer ring;
    writeStream (ring, 0, 8);
    ASSERT_EQ (ring.getSize(), 8);
    // Consuming everything leaves the read position equal to the write position, at 0.
    EXPECT_EQ (ring.consume (8), 8);

    // The write position has wrapped onto the consumed samples.
    juce::AudioBuffer<float> ones (2, 8);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 8);
    // add sums onto the ring's contents. If consumed samples kept their old values, the read would
    // return sampleAt + 1 instead of 1.0.
    ring.add (ones, true);

    juce::AudioBuffer<float> out (2, 8);
    ASSERT_EQ (ring.read (out, 8), 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ (out.getSample (c, i), 1.0f);
}

TEST (CircularAudioBuffer, AddMixesOntoWhatWasWrittenWithoutAdvance)
{
    CircularAudioBuffer ring;
    auto a = makeBlock (2, 0, 16);
    auto b = makeBlock (2, 100, 16);

    // With false the samples are placed but the write position does not move, so the add below
    // lands on the same slots.
    ring.write (a, false);
    EXPECT_EQ (ring.getNumAvailable(), 0);
    // Advancing here makes the 16 summed samples readable. For channel 0, sample 0 that is 1 + 101
    // = 102.
    ring.add (b, true);
    EXPECT_EQ (ring.getNumAvailable(), 16);

    juce::AudioBuffer<float> out (2, 16);
    ring.read (out, 16);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (out.getSample (c, i), sampleAt (c, i) + sampleAt (c, 100 + i));
}

TEST (CircularAudioBuffer, NegativeAdvanceReadMovesBackAcrossStart)
{
    CircularAudioBuffer ring;
    writeStream (ring, 0, 16);          // ring of 16, write position wrapped to 0
    ring.advanceRead (16);
    writeStream (ring, 16, 4);          // stream 16..19 at positions 0..3
    ring.advanceRead (2);               // read position 2, fill 2
    ASSERT_EQ (ring.getReadPosition(), 2);

    // Moving the read position back 5 from 2 wraps it to 13 and raises the fill from 2 to 7. Slots
    // 13..15 still hold stream 13..15 and slots 0..3 hold 16..19, so the peek sees stream 13..19.
    ring.advanceRead (-5);
    EXPECT_EQ (ring.getReadPosition(), 13);
    EXPECT_EQ (ring.getNumAvailable(), 7);

    juce::AudioBuffer<float> out (2, 7);
    ASSERT_EQ (ring.peek (out, 7), 7);
    expectStream (out, 13, 7);
}

TEST (CircularAudioBuffer, OutOfRangeCountsStayInsideTheRing)
{
    CircularAudioBuffer ring;
    writeStream (ring, 0, 16);

    // Moving back further than the ring: the fill cannot exceed the ring size.
    ring.advanceRead (-100);
    EXPECT_EQ (ring.getNumAvailable(), 16);
    juce::AudioBuffer<float> out (2, 1);
    EXPECT_EQ (ring.peek (out, 1000), 16);

    // Negative counts do nothing.
    const int readPos = ring.getReadPosition();
    // Each negative count below must leave the positions and the fill untouched.
    EXPECT_EQ (ring.consume (-5), 0);
    EXPECT_EQ (ring.peek (out, -5), 0);
    ring.advanceWrite (-3);
    ring.writeSilence (-3);
    EXPECT_EQ (ring.getReadPosition(), readPos);
    EXPECT_EQ (ring.getNumAvailable(), 16);

    // Advancing the writer past the ring wraps and fills it, no further.
    ring.advanceWrite (1000);
    EXPECT_EQ (ring.getNumAvailable(), 16);
    EXPECT_LT (ring.getWritePosition(), ring.getSize());
}

TEST (CircularAudioBuffer, ChannelCountsUseTheSmallerSide)
{
    CircularAudioBuffer ring;   // 2 channels
    auto mono = makeBlock (1, 0, 4);
    // write reports false for a mono block into a 2-channel ring. Its channel is still written,
    // because the read below finds stream 0 at channel 0, sample 0.
    EXPECT_FALSE (ring.write (mono, true));

    ring.setNumChannels (3);
    EXPECT_EQ (ring.getNumChannels(), 3);
    auto three = makeBlock (3, 4, 4);
    EXPECT_TRUE (ring.write (three, true));

    juce::AudioBuffer<float> out (3, 8);
    ASSERT_EQ (ring.read (out, 8), 8);
    EXPECT_EQ (out.getSample (0, 0), sampleAt (0, 0));
    // Channel 2 did not exist during the first write, so its first 4 samples are silent.
    EXPECT_EQ (out.getSample (2, 0), 0.0f);           // new channel: silent history
    EXPECT_EQ (out.getSample (2, 4), sampleAt (2, 4));
}

TEST (CircularAudioBuffer, ProcessInPlaceDelaysByTheFill)
{
    CircularAudioBuffer ring;
    // These three samples of silence set the delay that processInPlace applies.
    ring.writeSilence (3);

    auto block = makeBlock (2, 0, 10);
    // The block goes in and the same number of samples comes out, so sample 3 receives stream
    // position 0. The fill stays at 3.
    ring.processInPlace (block);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (block.getSample (c, i), 0.0f);
        for (int i = 3; i < 10; ++i)
            EXPECT_EQ (block.getSample (c, i), sampleAt (c, i - 3));
    }
    EXPECT_EQ (ring.getNumAvailable(), 3);
}

//==============================================================================
TEST (AudioBufferDelay, FreshDelayReturnsThePushedBlock)
{
    // A fresh delay of 0 returns each block unchanged.
    AudioBufferDelay delay;
    auto block = makeBlock (2, 0, 512);
    delay.push (block);

    juce::AudioBuffer<float> out (2, 512);
    delay.readDelayed (out);
    expectStream (out, 0, 512);
}

TEST (AudioBufferDelay, DelayOnEmptyRingStartsWithSilence)
{
    AudioBufferDelay delay;
    delay.setDelay (100);

    juce::AudioBuffer<float> out (2, 64);
    delay.push (makeBlock (2, 0, 64));
    delay.readDelayed (out);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f);

    delay.push (makeBlock (2, 64, 64));
    delay.readDelayed (out);
    for (int c = 0; c < 2; ++c)
    {
        // The second block covers positions 64..127. Delayed by 100 it reads -36..27, so outputs
        // 0..35 are silence and output 36 is stream position 0.
        for (int i = 0; i < 36; ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f);
        for (int i = 36; i < 64; ++i)
            ASSERT_EQ (out.getSample (c, i), sampleAt (c, i - 36));
    }
}

namespace
{
    // A scheduled change of the delay within runDelayStream's stream.
    struct DelayChange
    {
        int atBlock;      // the change happens before this block
        int newDelay;
    };

    // One stream scenario: the starting delay, block sizes repeated in turn, and the changes
    // sorted by block.
    struct DelayStreamCase
    {
        const char* label;
        int initialDelay;
        std::vector<int> blockSizes;    // cycled
        int numBlocks;
        std::vector<DelayChange> changes;
    };

    /** Pushes the test stream block by block, reading the delayed output, and
        compares every sample with the input delayed by the delay in force. A
        delay longer than the ring could hold starts from silence; any other
        change continues with the older input. */
    void runDelayStream (const DelayStreamCase& tc)
    {
        SCOPED_TRACE (tc.label);
        AudioBufferDelay delay;
        delay.setDelay (tc.initialDelay);

        juce::int64 t = 0;          // stream position of the block
        // Stream positions before this are expected to read as silence. It moves only when a new
        // delay exceeds the ring.
        juce::int64 historyStart = 0;
        int current = tc.initialDelay;
        size_t nextChange = 0;

        for (int b = 0; b < tc.numBlocks; ++b)
        {
            if (nextChange < tc.changes.size() && tc.changes[nextChange].atBlock == b)
            {
                current = tc.changes[nextChange++].newDelay;

                // getSize() is read before setDelay, because setDelay may grow the ring. A longer
                // delay that still fits continues from older input.
                if (current > delay.getSize())
                    historyStart = t;

                delay.setDelay (current);
                ASSERT_EQ (delay.getDelay(), current);
            }

            const int n = tc.blockSizes[(size_t) b % tc.blockSizes.size()];
            delay.push (makeBlock (2, t, n));
            // Straight after a push, getNumAvailable reports the delay in force, whatever the
            // block size.
            ASSERT_EQ (delay.getNumAvailable(), current);

            juce::AudioBuffer<float> out (2, n);
            delay.readDelayed (out);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < n; ++i)
                {
                    // With t = 128, i = 0 and a delay of 100, the source position is 28.
                    const juce::int64 source = t + i - current;
                    // Negative positions, and positions from before a restart, have no input
                    // behind them.
                    const float expected = source >= historyStart ? sampleAt (c, source) : 0.0f;
                    ASSERT_EQ (out.getSample (c, i), expected)
                        << "block " << b << " channel " << c << " sample " << i;
                }
            }

            t += n;
        }
    }
}

TEST (AudioBufferDelay, OutputIsTheInputDelayedBitExact)
{
    const DelayStreamCase cases[] =
    {
        { "delay 0, 512-sample blocks",         0,   { 512 },                 6, {} },
        { "delay 1, 64-sample blocks",          1,   { 64 },                  6, {} },
        { "blocks smaller than the delay",      100, { 64 },                  12, {} },
        { "blocks larger than the delay",       100, { 512 },                 6, {} },
        { "blocks equal to the delay",          100, { 100 },                 6, {} },
        { "one-sample blocks",                  7,   { 1 },                   40, {} },
        { "block size changing every block",    100, { 7, 300, 1, 128, 513, 64 }, 18, {} },
        { "delay of 512 as in the bypass",      512, { 256, 1024, 512 },      9, {} },
    };

    for (const auto& tc : cases)
        runDelayStream (tc);
}

TEST (AudioBufferDelay, LatencyChangeMidStream)
{
    // A new delay above getSize() makes earlier input silent. An equal or smaller one continues
    // with older input, and the "exactly the ring size" cases probe that boundary.
    const DelayStreamCase cases[] =
    {
        { "shorter delay",                      300, { 512 },       8, { { 3, 100 } } },
        { "to no delay",                        300, { 128 },       8, { { 3, 0 } } },
        { "longer delay within the ring",       100, { 512 },       8, { { 3, 300 } } },
        { "longer delay beyond the ring",       100, { 64 },        40, { { 5, 2000 } } },
        { "delay exactly the ring size",        0,   { 64 },        8, { { 3, 64 } } },
        { "delay exactly the ring size later",  100, { 512 },       8, { { 3, 612 } } },
        { "several changes, mixed blocks",      10,  { 64, 200, 33 }, 30,
          { { 2, 500 }, { 6, 20 }, { 9, 253 }, { 15, 253 }, { 20, 0 }, { 25, 4000 } } },
    };

    for (const auto& tc : cases)
        runDelayStream (tc);
}

TEST (AudioBufferDelay, ReadLongerThanTheRingHoldsReadsOlderSamplesAsSilence)
{
    AudioBufferDelay delay;
    delay.push (makeBlock (2, 0, 4));   // ring of 4 samples, delay 0
    ASSERT_EQ (delay.getSize(), 4);

    juce::AudioBuffer<float> out (2, 16);
    // With a delay of 2 the last output sample is position 1, so the 16 outputs cover positions
    // -14..1. Positions -14..-1 are silent, and outputs 14 and 15 are stream 0 and 1.
    delay.readDelayed (out, 2);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 14; ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f) << i;
        EXPECT_EQ (out.getSample (c, 14), sampleAt (c, 0));
        EXPECT_EQ (out.getSample (c, 15), sampleAt (c, 1));
    }

    // A negative delay reads like no delay.
    juce::AudioBuffer<float> last (2, 4);
    // Clamped to 0, the 4 outputs are positions 0..3.
    delay.readDelayed (last, -10);
    expectStream (last, 0, 4);
}

TEST (AudioBufferDelay, ChannelCountChangeKeepsDelayingExistingChannels)
{
    AudioBufferDelay delay;
    delay.setNumChannels (1);
    delay.setDelay (10);
    delay.push (makeBlock (1, 0, 32));

    delay.setNumChannels (2);
    delay.push (makeBlock (2, 32, 32));

    juce::AudioBuffer<float> out (2, 32);
    delay.readDelayed (out);

    for (int i = 0; i < 32; ++i)
    {
        // The output covers positions 22..53. Channel 1 only has input from position 32, so its
        // first 10 outputs are silence.
        ASSERT_EQ (out.getSample (0, i), sampleAt (0, 32 + i - 10));
        // The new channel has no history before it was added.
        ASSERT_EQ (out.getSample (1, i), i < 10 ? 0.0f : sampleAt (1, 32 + i - 10));
    }
}
