#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

#include "ta_juce_helpers/core/TaJuceChannelUser.h"

/** Base of every observer: watches the audio (or spectra) of a processor and
    offers a value for a display. Shared by reference count between the
    processor and the displays.
*/
class TaJuceObserver  : public TaJuceChannelUser,
                        public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserver>;

    TaJuceObserver() = default;
    ~TaJuceObserver() override = default;

    virtual void reset() = 0;

    /** Set while the observer is being set up, before it is shared. */
    void setName (const juce::String& newName)          { name = newName; }
    const juce::String& getName() const noexcept        { return name; }

    /** A count of what the observer has published: it moves on whenever a display reading now
        could find something its last read did not (new data, a reset). A display reads it
        before it reads the data (so nothing published in between is missed) and keeps it;
        while the count is the one it kept, the observer has nothing new for it. Reading it
        takes nothing away from any reader. Lock-free; any thread. The count wraps: compare
        for equality only. */
    juce::uint32 getContentGeneration() const noexcept  { return contentGeneration.load (std::memory_order_acquire); }

protected:
    /** The writer, once the new data can be read: the count moves on (lock-free, never waits,
        allocates nothing: the audio thread may call it). */
    void contentPublished() noexcept                    { contentGeneration.fetch_add (1, std::memory_order_acq_rel); }

    juce::String name;

private:
    std::atomic<juce::uint32> contentGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE (TaJuceObserver)
};

//==============================================================================
/** An observer fed with every audio block on the owner's audio thread. */
class TaJuceObserverTimeDomain  : public TaJuceObserver
{
public:
    /** Audio thread, once per block: must neither allocate nor lock. */
    virtual void observeAudio (const juce::AudioBuffer<float>& buffer) = 0;
};

//==============================================================================
/** Level observer state: a linear peak collected on the audio thread and a dB
    display level with a falling release computed on the display thread.

    Threads: the audio thread writes the peak, a display thread reads and resets
    it, without a lock. Every shared value is a relaxed atomic; the display takes
    the peak and puts the "no new data" marker back in one atomic exchange, and the
    audio thread only ever raises the peak, so no block's peak is lost.

    An observer whose feeding thread stores whole levels (the RMS observer's windows) resets
    through requestReset instead: the feeding thread makes the reset at the start of its next
    block (takeReset), so a level that the block in flight stores after the request is
    dropped, and the reads give the reset values meanwhile.
*/
class TaJuceObserverTimeDomainLevel  : public TaJuceObserverTimeDomain
{
public:
    /** Which audio to watch (channel): none, a channel index, or a mix. */
    enum ChannelSelection
    {
        noChannel   = -1,
        midChannel  = 100,   // (L + R) / 2
        sideChannel = 101,   // (L - R) / 2
        allChannels = 102    // every sample of every channel
    };

    TaJuceObserverTimeDomainLevel();

    /** peak and held peak to the reset value; the display level to the floor. */
    void reset() override;

    /** Display thread: the display level in dB (offset included). New data since
        the last read sets the held peak; the display never falls faster than the
        release rate. Restarts the peak collection.

        Virtual (the meters read every level observer through it) but final: this read and
        peekLevelDb are one reading of the base's (getLevelDbAt and peekLevelDbAt share the
        release and the reset state), so a display's poll that peeks always agrees with the
        frame that reads. A subclass changes its level through what it feeds (the peak, a
        reset), never through the read. */
    virtual float getLevelDb() final;

    /** getLevelDb as if called at nowMs on the millisecond counter of
        getCurrentTimeMs (for callers that already know the time, and tests). */
    float getLevelDbAt (juce::int64 nowMs);

    /** offsetDb + the held peak in dB (-1e10 dB below 1e-10). */
    virtual float getPeakDb();

    /** What getLevelDbAt (nowMs) would return, without taking the new data or moving the
        display level: a display asks it whether it would show something else. Any thread;
        writes nothing. */
    float peekLevelDbAt (juce::int64 nowMs) const noexcept;

    /** What getLevelDb would return now, without taking anything (peekLevelDbAt now). */
    float peekLevelDb() const noexcept                  { return peekLevelDbAt (getCurrentTimeMs()); }

    /** The linear level without ballistics and without restarting the collection: the
        newest level when one has come since the last display read (it is kept as the held
        peak), else the held peak. After a reset: the reset value. */
    float getLevel() noexcept;

    /** The release falls 20 dB in the given time: releaseDbPerSecond = 20 / seconds; 0 s
        turns the release off (releaseOff), exactly 1e6 s gives a rate of 0. */
    void setReleaseTime (float seconds) noexcept;
    /** 20 dB in 1.5 s (defaultReleaseDbPerSecond). */
    void setDefaultRelease() noexcept               { setReleaseDbPerSecond (defaultReleaseDbPerSecond); }

    void setOffsetDb (float newOffsetDb) noexcept       { offsetDb.store (newOffsetDb, std::memory_order_relaxed); }
    float getOffsetDb() const noexcept                  { return offsetDb.load (std::memory_order_relaxed); }

    void setChannel (int newChannel) noexcept           { channel.store (newChannel, std::memory_order_relaxed); }
    int getChannel() const noexcept                     { return channel.load (std::memory_order_relaxed); }

    /** dB per second; releaseOff turns the release off. */
    void setReleaseDbPerSecond (float rate) noexcept    { releaseDbPerSecond.store (rate, std::memory_order_relaxed); }
    float getReleaseDbPerSecond() const noexcept        { return releaseDbPerSecond.load (std::memory_order_relaxed); }

    /** The milliseconds the release is measured in: a monotonic counter. */
    static juce::int64 getCurrentTimeMs() noexcept;

    static constexpr float releaseOff = 1000000.0f;
    static constexpr float defaultReleaseDbPerSecond = 13.333333f;
    static constexpr float silenceDb = -1.0e10f;

protected:
    /** Audio thread: raises the peak to blockPeak (a block's largest |sample|). */
    void mergePeak (float blockPeak) noexcept;

    /** Any thread: reset's values are set by the feeding thread at the start of its next block
        (takeReset); until then every read gives them (nothing is taken meanwhile), and the
        content generation moves on at once. Lock-free; allocates nothing. */
    void requestReset() noexcept;

    /** Feeding thread, at the start of a block: makes a reset asked for with requestReset (the
        values first, then the request is cleared; one asked for meanwhile is the same reset, as
        no block came in between). True when it did. */
    bool takeReset() noexcept;

    /** A reset asked for with requestReset and not yet made. Any thread. */
    bool isResetPending() const noexcept    { return resetRequested.load (std::memory_order_acquire); }

    /** The display level in dB (without offset) for a held peak at nowMs: the held peak, or
        the display level `previousDb` fallen by the release since the last read when that is
        higher. */
    float levelAt (float held, float previousDb, juce::int64 nowMs) const noexcept;

    static float toDb (float linear) noexcept;

    std::atomic<float> offsetDb { 0.0f };
    std::atomic<int> channel { noChannel };
    std::atomic<float> peak { 0.0f };
    std::atomic<juce::int64> lastReadTime;
    std::atomic<float> levelDb { -1000.0f };
    float floorValue = -1000.0f;
    float resetValue = 0.0f;
    std::atomic<float> heldPeak { 0.0f };
    std::atomic<float> releaseDbPerSecond { defaultReleaseDbPerSecond };
    float direction = 1.0f;

private:
    std::atomic<bool> resetRequested { false };
};

//==============================================================================
/** Level observer of one channel selection: channel index, mid, side or all. */
class TaJuceObserverTimeDomainLevelSingleChannel  : public TaJuceObserverTimeDomainLevel
{
public:
    /** Audio thread: raises the peak by the block's largest absolute sample of the
        selected audio. A selection the block does not have (channel index past
        the end, mid or side of a mono block) observes nothing; non-finite samples
        are ignored. */
    void observeAudio (const juce::AudioBuffer<float>& buffer) override;
};

//==============================================================================
/** Peak level meter of one channel (or mix) for a display. */
class TaJuceObserverLevelMeter  : public TaJuceObserverTimeDomainLevelSingleChannel
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverLevelMeter>;

    explicit TaJuceObserverLevelMeter (int channelToWatch = noChannel);
};
