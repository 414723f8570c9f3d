#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The input capture of one instance: up to five seconds of its input, recorded by its audio
    thread while its group aligns, and the instance's flags of the alignment's progress.

    Every Align starts a new capture epoch (restart()); the audio thread restarts its count
    when it sees one and reports a full buffer with the epoch it belongs to, so a capture that
    was started again in between is never taken for a finished one. The buffer is sized only by
    prepare(), off the audio path, with the instance registry lock held, which the timer also
    holds while it copies the capture.
*/
class VelidorCapture
{
public:
    VelidorCapture() = default;

    /** Clears the buffer and sizes it to numChannels x numSamples; the capture is no longer
        complete. */
    void prepare (int numChannels, int numSamples);

    /** True when prepare (numChannels, numSamples) keeps the buffer's size. */
    bool hasSize (int numChannels, int numSamples) const noexcept;

    /** A new capture: the audio thread starts again from sample 0 at its next block. */
    void restart() noexcept;

    /** Audio thread, while `CalculateAlignment` is set: stores the block while the host plays
        (isPlaying), up to the buffer's length. position is the host's sample position of the
        block, positionKnown whether the host gives one. */
    void captureBlock (const juce::AudioBuffer<float>& buffer, bool isPlaying,
                       juce::int64 position, bool positionKnown) noexcept;

    /** True once when the current capture has filled its buffer (the timer then ends the
        group's capture). */
    bool takeFullCapture() noexcept;

    /** Samples stored by the current capture. */
    int getCapturedSamples() const noexcept;

    /** The recorded audio (read by the timer under the instance registry lock). */
    const juce::AudioBuffer<float>& getBuffer() const noexcept  { return m_captureBuffer; }

    /** Host sample position of the capture's first sample, when the host gave one. */
    bool isStartKnown() const noexcept        { return m_startKnown.load (std::memory_order_relaxed); }
    juce::int64 getStartSample() const noexcept { return m_startSample.load (std::memory_order_relaxed); }

    //==============================================================================
    // The instance's place in its group's alignment
    bool isArmed() const noexcept             { return m_captureArmed; }
    void setArmed (bool armed) noexcept       { m_captureArmed = armed; }
    bool isComplete() const noexcept          { return m_captureComplete; }
    void setComplete (bool complete) noexcept { m_captureComplete = complete; }
    /** 1 while a calculation that includes the instance runs; changed by atomic exchange. */
    int getCalculating() const noexcept       { return m_calculating.load(); }
    void setCalculating (int calculating) noexcept { m_calculating.exchange (calculating); }

private:
    juce::AudioBuffer<float> m_captureBuffer;
    float* m_channels[2] = { nullptr, nullptr };   // set by prepare
    std::atomic<int> m_channelCount { 0 };
    std::atomic<int> m_limit { 0 };

    std::atomic<int> m_capturedSamples { 0 };
    std::atomic<juce::uint32> m_epoch { 1 };
    std::atomic<juce::uint32> m_capturedEpoch { 1 };
    std::atomic<juce::uint32> m_fullEpoch { 0 };
    std::atomic<bool> m_startKnown { false };
    std::atomic<juce::int64> m_startSample { 0 };

    std::atomic<bool> m_captureArmed { false };
    std::atomic<bool> m_captureComplete { false };
    std::atomic<int> m_calculating { 0 };

    JUCE_DECLARE_NON_COPYABLE (VelidorCapture)
};
