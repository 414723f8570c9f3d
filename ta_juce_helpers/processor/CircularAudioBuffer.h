#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A multichannel ring of float samples with separate write and read positions
    and a fill count: a FIFO between producers and consumers of audio.

    The ring grows on demand (never shrinks) and keeps its contents in order when
    it grows. Nothing here reports an error: counts are limited by what is
    available, channel counts by the smaller of the two sides, and negative counts
    do nothing.

    Not thread-safe. Apart from growing the ring (and the pointer variants with
    more than 32 channels, where JUCE allocates a channel list), no operation
    allocates.
*/
class CircularAudioBuffer
{
public:
    CircularAudioBuffer();
    virtual ~CircularAudioBuffer();

    /** Resizes the ring to n channels keeping its size and contents; new channels
        are silent. */
    virtual void setNumChannels (int numChannels);

    /** Grows the ring to numSamples when it is smaller; the samples are kept in
        order, oldest (at the read position) first. */
    virtual void ensureCapacity (int numSamples);

    /** Moves the write position on by n and adds n to the fill; negative n does
        nothing. */
    virtual void advanceWrite (int numSamples);

    /** Moves the read position by n (backwards for a negative n) and takes n off
        the fill (never below 0, never above the ring size). */
    virtual void advanceRead (int numSamples);

    /** Copies n samples of the first min(numChannels, ring channels) channels to
        the write position, growing the ring first when it cannot hold the fill plus
        n. With advance, the write position and the fill move on by n.
        Returns whether numChannels equals the ring's channel count. */
    virtual bool write (const float* const* channels, int numChannels, int numSamples, bool advance);
    virtual bool write (const juce::AudioBuffer<float>& source, bool advance);

    /** Like write, but mixes into the ring with gain 1. */
    virtual bool add (const float* const* channels, int numChannels, int numSamples, bool advance);
    virtual bool add (const juce::AudioBuffer<float>& source, bool advance);

    /** Writes n zero samples on every ring channel and advances. */
    virtual void writeSilence (int numSamples);

    /** peek followed by consume of what was peeked; returns the count. */
    virtual int read (float* const* channels, int numChannels, int numSamples);
    virtual int read (juce::AudioBuffer<float>& destination, int numSamples);

    /** Copies min(n, available) samples from the read position without consuming
        them; a destination buffer shorter than that count is enlarged. Returns the
        count. */
    virtual int peek (float* const* channels, int numChannels, int numSamples);
    virtual int peek (juce::AudioBuffer<float>& destination, int numSamples);

    /** Zeroes min(n, available) samples at the read position, moves the read
        position past them and returns their number. */
    virtual int consume (int numSamples);

    /** Zeroes min(n, available) samples from the read position without moving it. */
    virtual void clearAtReadPosition (int numSamples);

    /** Zeroes the whole ring; positions and fill are unchanged. */
    virtual void clear();

    virtual int getNumAvailable() const noexcept     { return available; }
    virtual int getSize() const noexcept             { return buffer.getNumSamples(); }
    virtual int getNumChannels() const noexcept      { return buffer.getNumChannels(); }

    /** Writes the block into the ring, then reads as many samples back into the
        same channels (a FIFO delay by the current fill). */
    virtual void processInPlace (float* const* channels, int numChannels, int numSamples);
    virtual void processInPlace (juce::AudioBuffer<float>& buffer);

    int getWritePosition() const noexcept            { return writePosition; }
    int getReadPosition() const noexcept             { return readPosition; }

protected:
    /** Copies (or mixes) numSamples of src into the ring at the write position. */
    bool writeOrAdd (const float* const* channels, int numChannels, int numSamples, bool advance, bool mix);

    /** Zeroes numSamples of every channel starting at ring position start, wrapping. */
    void zeroRange (int start, int numSamples);

    /** Brings any position into 0 .. size - 1. */
    int wrapPosition (juce::int64 position) const noexcept;

    juce::AudioBuffer<float> buffer;
    int available = 0;
    int writePosition = 0;
    int readPosition = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (CircularAudioBuffer)
};

//==============================================================================
/** A ring that keeps a fixed distance between writing and reading: push every
    block in, and readDelayed gives the block delayed by getDelay() samples.

    Used for the latency-matched bypass: on the audio thread call
    setNumChannels / setDelay only when they change, then push (input) and, when
    bypassing, readDelayed (output). In a steady state (fixed block size, channel
    count and delay) nothing allocates. To keep even the first block free of
    allocation, call ensureCapacity (maxBlockSize + delay) after setDelay while
    preparing.
*/
class AudioBufferDelay  : public CircularAudioBuffer
{
public:
    AudioBufferDelay();
    ~AudioBufferDelay() override;

    /** Sets the delay in samples (negative counts as 0). A shorter delay drops the
        oldest samples; a longer one that the ring can hold continues with the
        older input still in the ring; a longer one than the ring can hold starts
        from silence. */
    void setDelay (int delayInSamples);
    int getDelay() const noexcept                    { return delaySamples; }

    /** Writes the block and reads as many samples, so that the fill (the delay's
        worth of past input) stays the same. */
    virtual void push (const float* const* channels, int numChannels, int numSamples);
    virtual void push (const juce::AudioBuffer<float>& source);

    /** Fills the buffer with the block last pushed, delayed by getDelay(). */
    virtual void readDelayed (juce::AudioBuffer<float>& destination);

    /** Fills the buffer with the last buffer-length samples written, delayed by
        delayInSamples. Positions and fill are unchanged. Samples older than the
        ring holds read as silence. Channels of the destination beyond the ring's
        are left as they are. */
    virtual void readDelayed (juce::AudioBuffer<float>& destination, int delayInSamples);

private:
    int delaySamples = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioBufferDelay)
};
