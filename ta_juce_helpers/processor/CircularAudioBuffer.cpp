/*
 * A ring of float channels with separate read and write positions and a count of unread samples
 * (available), plus a fixed-delay reader built on it. Writes grow the ring so unread samples are
 * never overwritten, then copy or mix in two pieces around the wrap; reads copy out from the read
 * position in the same two pieces, and consuming zeroes what it passes. AudioBufferDelay keeps the
 * fill constant on each push and reads windows measured back from the write position, ignoring the
 * read position.
 */
#include "ta_juce_helpers/processor/CircularAudioBuffer.h"

#include <limits>

namespace
{
    // Positions and sizes are int, so a write that would need more than INT_MAX samples in the
    // ring is refused.
    constexpr juce::int64 maxRingSamples = std::numeric_limits<int>::max();

    // JUCE's referring buffer wants a valid pointer array even for no channels.
    float* const* channelsOrEmpty (float* const* channels, int& numChannels) noexcept
    {
        static float* const noChannels[1] = { nullptr };

        // Sets the caller's count to 0 when there are no pointers, so the wrapping buffer is made
        // with no channels.
        if (channels == nullptr || numChannels <= 0)
        {
            numChannels = 0;
            return noChannels;
        }

        return channels;
    }
}

//==============================================================================
CircularAudioBuffer::CircularAudioBuffer()
{
    // Marked clear, so the ring counts as silence until something is written.
    buffer.setSize (2, 1);
    buffer.clear();
}

CircularAudioBuffer::~CircularAudioBuffer() = default;

int CircularAudioBuffer::wrapPosition (juce::int64 position) const noexcept
{
    const auto size = (juce::int64) getSize();

    if (size <= 0)
        return 0;

    // C++'s % keeps the sign of the position, so a negative remainder is shifted up by the size:
    // with size 1024, -54 becomes 970.
    position %= size;
    return (int) (position < 0 ? position + size : position);
}

void CircularAudioBuffer::setNumChannels (int numChannels)
{
    numChannels = juce::jmax (0, numChannels);

    if (numChannels != buffer.getNumChannels())
        buffer.setSize (numChannels, buffer.getNumSamples(), true, true, false);
}

void CircularAudioBuffer::ensureCapacity (int numSamples)
{
    const int size = getSize();

    if (numSamples <= size)
        return;

    juce::AudioBuffer<float> grown (buffer.getNumChannels(), numSamples);
    grown.clear();

    if (! buffer.hasBeenCleared())
    {
        // Oldest sample (at the read position) first: read position .. end, then start .. read position.
        const int tail = size - readPosition;

        // Example: size 4, read 3, available 2, write 1 (unread samples at 3 and 0). Growing to 6
        // copies old[3] to grown[0] and old[0..2] to grown[1..3]; read becomes 0 and write 2, just
        // after the two unread samples.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            juce::FloatVectorOperations::copy (grown.getWritePointer (c), buffer.getReadPointer (c, readPosition), tail);
            juce::FloatVectorOperations::copy (grown.getWritePointer (c, tail), buffer.getReadPointer (c), readPosition);
        }
    }

    writePosition = available;   // available <= old size < numSamples
    readPosition = 0;
    buffer = std::move (grown);
}

void CircularAudioBuffer::advanceWrite (int numSamples)
{
    // A negative count is ignored here, unlike advanceRead, which setDelay relies on to move the
    // read position back.
    if (numSamples < 0)
        return;

    writePosition = wrapPosition ((juce::int64) writePosition + numSamples);
    // The fill can never exceed what the ring holds.
    available = (int) juce::jmin ((juce::int64) available + numSamples, (juce::int64) getSize());
}

void CircularAudioBuffer::advanceRead (int numSamples)
{
    readPosition = wrapPosition ((juce::int64) readPosition + numSamples);
    // A negative count moves the read position back and raises the fill, capped at the ring's
    // size: available 40 advanced by -60 gives 100 on a ring of at least 100.
    available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) getSize(),
                                    (juce::int64) available - numSamples);
}

bool CircularAudioBuffer::writeOrAdd (const float* const* channels, int numChannels, int numSamples,
                                      bool advance, bool mix)
{
    if (channels == nullptr)
        numChannels = 0;

    numChannels = juce::jmax (0, numChannels);
    const bool sameChannelCount = (numChannels == buffer.getNumChannels());

    // The result only reports whether the source's channel count matched the ring's, and is
    // returned even when nothing is written.
    if (numSamples <= 0 || (juce::int64) numSamples + available > maxRingSamples)
        return sameChannelCount;

    // Growing to the unread samples plus the new block means the write never lands on samples
    // still unread.
    ensureCapacity (numSamples + available);

    const int size = getSize();
    const int numToCopy = juce::jmin (numChannels, buffer.getNumChannels());
    // first runs from the write position to the end of the ring, second continues at index 0: size
    // 8, write 6 and 5 samples gives 2 then 3.
    const int first = juce::jmin (numSamples, size - writePosition);
    const int second = numSamples - first;
    // Adding onto a ring marked clear is the same as copying into it.
    const bool copyInto = ! mix || buffer.hasBeenCleared();

    for (int c = 0; c < numToCopy; ++c)
    {
        const float* src = channels[c];

        if (src == nullptr)
            continue;

        // getWritePointer also marks the ring as not clear, which is why copyInto is decided
        // before this loop.
        float* head = buffer.getWritePointer (c, writePosition);
        float* start = buffer.getWritePointer (c);

        if (copyInto)
        {
            juce::FloatVectorOperations::copy (head, src, first);
            juce::FloatVectorOperations::copy (start, src + first, second);
        }
        else
        {
            juce::FloatVectorOperations::add (head, src, first);
            juce::FloatVectorOperations::add (start, src + first, second);
        }
    }

    if (advance)
        advanceWrite (numSamples);

    return sameChannelCount;
}

bool CircularAudioBuffer::write (const float* const* channels, int numChannels, int numSamples, bool advance)
{
    return writeOrAdd (channels, numChannels, numSamples, advance, false);
}

bool CircularAudioBuffer::write (const juce::AudioBuffer<float>& source, bool advance)
{
    return writeOrAdd (source.getArrayOfReadPointers(), source.getNumChannels(), source.getNumSamples(), advance, false);
}

bool CircularAudioBuffer::add (const float* const* channels, int numChannels, int numSamples, bool advance)
{
    return writeOrAdd (channels, numChannels, numSamples, advance, true);
}

bool CircularAudioBuffer::add (const juce::AudioBuffer<float>& source, bool advance)
{
    return writeOrAdd (source.getArrayOfReadPointers(), source.getNumChannels(), source.getNumSamples(), advance, true);
}

void CircularAudioBuffer::zeroRange (int start, int numSamples)
{
    const int size = getSize();
    numSamples = juce::jlimit (0, size, numSamples);

    if (numSamples == 0 || buffer.hasBeenCleared())
        return;

    start = wrapPosition (start);
    const int first = juce::jmin (numSamples, size - start);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        buffer.clear (c, start, first);

        if (numSamples > first)
            buffer.clear (c, 0, numSamples - first);
    }
}

void CircularAudioBuffer::writeSilence (int numSamples)
{
    if (numSamples <= 0 || (juce::int64) numSamples + available > maxRingSamples)
        return;

    ensureCapacity (numSamples + available);
    zeroRange (writePosition, numSamples);
    advanceWrite (numSamples);
}

int CircularAudioBuffer::peek (juce::AudioBuffer<float>& destination, int numSamples)
{
    const int count = juce::jlimit (0, available, numSamples);

    if (count == 0)
        return 0;

    // A short destination is lengthened keeping its samples; its channels beyond the ring's count
    // are not touched.
    if (destination.getNumSamples() < count)
        destination.setSize (destination.getNumChannels(), count, true, true, true);

    const int numToCopy = juce::jmin (destination.getNumChannels(), buffer.getNumChannels());

    if (buffer.hasBeenCleared())
    {
        // JUCE leaves a destination that is already marked clear untouched.
        for (int c = 0; c < numToCopy; ++c)
            destination.clear (c, 0, count);

        return count;
    }

    const int first = juce::jmin (count, getSize() - readPosition);

    for (int c = 0; c < numToCopy; ++c)
    {
        float* dest = destination.getWritePointer (c);
        // peek leaves the read position and fill unchanged; read and consume are what advance
        // them.
        juce::FloatVectorOperations::copy (dest, buffer.getReadPointer (c, readPosition), first);
        juce::FloatVectorOperations::copy (dest + first, buffer.getReadPointer (c), count - first);
    }

    return count;
}

int CircularAudioBuffer::peek (float* const* channels, int numChannels, int numSamples)
{
    if (numSamples <= 0)
        return 0;

    auto* const* safeChannels = channelsOrEmpty (channels, numChannels);
    juce::AudioBuffer<float> wrapped (safeChannels, numChannels, numSamples);
    return peek (wrapped, numSamples);
}

int CircularAudioBuffer::read (juce::AudioBuffer<float>& destination, int numSamples)
{
    const int count = peek (destination, numSamples);
    consume (count);
    return count;
}

int CircularAudioBuffer::read (float* const* channels, int numChannels, int numSamples)
{
    if (numSamples <= 0)
        return 0;

    auto* const* safeChannels = channelsOrEmpty (channels, numChannels);
    juce::AudioBuffer<float> wrapped (safeChannels, numChannels, numSamples);
    return read (wrapped, numSamples);
}

int CircularAudioBuffer::consume (int numSamples)
{
    const int count = juce::jlimit (0, available, numSamples);

    if (count == 0)
        return 0;

    // Consumed slots go back to zero so a later add, which mixes at the write position once it
    // wraps onto them, does not sum onto old audio.
    zeroRange (readPosition, count);
    advanceRead (count);
    return count;
}

void CircularAudioBuffer::clearAtReadPosition (int numSamples)
{
    // Silences up to the unread count at the read position without moving it or changing the fill.
    zeroRange (readPosition, juce::jlimit (0, available, numSamples));
}

void CircularAudioBuffer::clear()
{
    // Only the samples are zeroed and marked clear; positions and fill stay, so reads still return
    // the counted samples, as silence.
    buffer.clear();
}

void CircularAudioBuffer::processInPlace (float* const* channels, int numChannels, int numSamples)
{
    write (channels, numChannels, numSamples, true);
    // The output is delayed by whatever was unread before the call: with 64 samples waiting and a
    // block of 128, it returns those 64 then the first 64 of the block, leaving the rest for next
    // time.
    read (channels, numChannels, numSamples);
}

void CircularAudioBuffer::processInPlace (juce::AudioBuffer<float>& audio)
{
    // The samples are written through raw pointers, which bypass the buffer's clear flag, so it is
    // reset first or JUCE would still treat the block as silent.
    audio.setNotClear();
    processInPlace (audio.getArrayOfWritePointers(), audio.getNumChannels(), audio.getNumSamples());
}

//==============================================================================
AudioBufferDelay::AudioBufferDelay() = default;
AudioBufferDelay::~AudioBufferDelay() = default;

void AudioBufferDelay::setDelay (int delayInSamples)
{
    delayInSamples = juce::jmax (0, delayInSamples);

    if (delayInSamples > getSize())
    {
        // Longer than the ring can hold: start again from silence.
        consume (getNumAvailable());
        // The ring grows to at least the delay and holds exactly that many zeros, all unread.
        writeSilence (delayInSamples);
    }
    else
    {
        // A shorter delay drops the oldest samples; a longer one (up to the whole
        // ring, inclusive) moves the read position back over older input.
        advanceRead (delaySamples - delayInSamples);
    }

    delaySamples = delayInSamples;
}

void AudioBufferDelay::push (const float* const* channels, int numChannels, int numSamples)
{
    if (numSamples <= 0 || (juce::int64) numSamples + available > maxRingSamples)
        return;

    write (channels, numChannels, numSamples, true);
    // Advancing the read by the block keeps the fill where it was before the push: available 100,
    // push 64 gives 164 after the write and 100 again after this.
    advanceRead (juce::jmin (numSamples, available));
}

void AudioBufferDelay::push (const juce::AudioBuffer<float>& source)
{
    push (source.getArrayOfReadPointers(), source.getNumChannels(), source.getNumSamples());
}

void AudioBufferDelay::readDelayed (juce::AudioBuffer<float>& destination)
{
    readDelayed (destination, delaySamples);
}

void AudioBufferDelay::readDelayed (juce::AudioBuffer<float>& destination, int delayInSamples)
{
    const int numSamples = destination.getNumSamples();

    if (numSamples <= 0)
        return;

    if (buffer.hasBeenCleared())
    {
        destination.clear();
        return;
    }

    delayInSamples = juce::jmax (0, delayInSamples);

    const int size = getSize();
    const int numToCopy = juce::jmin (destination.getNumChannels(), buffer.getNumChannels());

    // The window starts numSamples + delay samples before the write position. The
    // ring holds only the last `size` samples; anything older reads as silence.
    const juce::int64 distance = (juce::int64) numSamples + delayInSamples;
    // Example: size 1024, write 100, 256 samples at delay 900: distance is 1156, so the first 132
    // samples are silent and the other 124 start at wrap(100 - 1156 + 132) = 100.
    const int silent = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, distance - size);
    const int inRing = numSamples - silent;
    const int start = wrapPosition ((juce::int64) writePosition - distance + silent);
    const int first = juce::jmin (inRing, size - start);

    // The read position and fill are neither used nor changed; destination channels beyond the
    // ring's count are left untouched.
    for (int c = 0; c < numToCopy; ++c)
    {
        float* dest = destination.getWritePointer (c);
        juce::FloatVectorOperations::clear (dest, silent);
        juce::FloatVectorOperations::copy (dest + silent, buffer.getReadPointer (c, start), first);
        juce::FloatVectorOperations::copy (dest + silent + first, buffer.getReadPointer (c), inRing - first);
    }
}
