#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "velidor/alignment/CaptureStore.h"

#include <atomic>
#include <memory>

/** The input capture of one instance: up to five seconds of its input, recorded by its audio
    thread while its group aligns, and the instance's flags of the alignment's progress.

    Every Align starts a new capture epoch (restart()); the audio thread restarts its count
    when it sees one and reports a full buffer with the epoch it belongs to, so a capture that
    was started again in between is never taken for a finished one. The buffer (a CaptureStore,
    every page touched when it is made) is replaced or cleared only by prepare(), off the audio
    path, with the instance registry lock held.

    A finished capture is handed to a calculation as a lease on the store (lease(), under the
    instance registry lock; the worker copies the samples as it starts, within milliseconds).
    A new capture never overwrites a buffer that a calculation has yet to copy: restart() waits
    for that copy (an Align in the first moments of a calculation), so that every instance of
    the group starts its new capture at once; should the copy take longer than restart waits,
    the audio thread holds the new capture back until it is made.
*/
class VelidorCapture
{
public:
    VelidorCapture() = default;

    /** Clears the buffer and sizes it to numChannels x numSamples; the capture is no longer
        complete. A buffer of a new size (or one that a calculation still copies from) is
        replaced: by fresh when given (made with makeStore, outside the lock), else by a new
        one made here. */
    void prepare (int numChannels, int numSamples, std::shared_ptr<CaptureStore> fresh = {});

    /** A store of that size, every page touched (for prepare; allocates). */
    static std::shared_ptr<CaptureStore> makeStore (int numChannels, int numSamples);

    /** True when prepare (numChannels, numSamples) keeps the buffer's size. */
    bool hasSize (int numChannels, int numSamples) const noexcept;

    static constexpr int maxCopyWaitMs = 5000;

    /** A new capture: the audio thread starts again from sample 0 at its next block. When a
        calculation has yet to copy the buffer, waits for that copy first (up to maxWaitMs;
        never on an audio thread). */
    void restart (int maxWaitMs = maxCopyWaitMs);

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

    /** Channels and samples of the buffer (under the instance registry lock, or from the
        thread that prepares). */
    int getNumChannels() const noexcept;
    int getBufferLength() const noexcept;

    /** Hands the buffer to a calculation (under the instance registry lock): the worker copies
        from it; no new capture starts in it before the lease is released. */
    CaptureStore::Lease lease() const;

    /** True while a calculation has yet to copy this buffer. */
    bool isLeased() const noexcept;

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
    std::shared_ptr<CaptureStore> m_store;          // guarded by the instance registry lock
    CaptureStore* m_audioStore = nullptr;           // the same, for the audio thread; set by prepare
    float* m_channels[2] = { nullptr, nullptr };    // set by prepare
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
