#pragma once

#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/processor/TaJuceObserver.h"

/** RMS level of one channel, of the mid signal or of the side signal, over fixed windows of
    samples, as a level observer: a meter reads it through getLevelDb like a peak meter.

    The window carries over from one block to the next; a level is produced only when a whole
    window has been seen: sqrt (sum of squares / count) for a channel, sqrt (sum of squares x
    0.25 / count) for mid (ch0 + ch1) and side (ch0 - ch1), the RMS of (ch0 +- ch1) / 2. A
    window that met a non-finite sample produces no level (the next window starts clean).

    Selections: a channel index below the block's channel count, midChannel or sideChannel on
    blocks of two channels or more; anything else (allChannels included) observes nothing.

    Threads: observeAudio on the audio thread (no allocation, no lock); the level getters on a
    display thread; reset, clearSums and the setters on any thread. The window's sum and the
    levels it gives belong to the audio thread: reset and clearSums ask it to drop the partial
    window at its next block (a flag that block takes), and reset also to set the level to its
    reset values there (requestReset), so they never meet a block half way: a window that the
    block in flight completes after a reset stores no level from before it. Every shared field
    is a relaxed atomic.
*/
class TaJuceObserverTimeDomainRms  : public TaJuceObserverTimeDomainLevelSingleChannel
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverTimeDomainRms>;

    static constexpr int defaultWindowLength = 4096;

    explicit TaJuceObserverTimeDomainRms (int channelToWatch = noChannel);

    /** A new window of defaultWindowLength, the level to the reset value and the display
        level to the floor, all made with the audio thread's next block; the level reads give
        the reset values at once. */
    void reset() override;

    /** Drops the partial window with the audio thread's next block (until then
        getSamplesInWindow reads 0). */
    void clearSums() noexcept;

    /** Samples per level; below 1 the observer measures nothing. A window shorter than what
        is already collected ends with the next block. */
    void setWindowLength (int samples) noexcept     { m_windowLength = samples; }
    int getWindowLength() const noexcept            { return m_windowLength; }

    /** Samples collected towards the next level. */
    int getSamplesInWindow() const noexcept;

    void observeAudio (const juce::AudioBuffer<float>& buffer) override;

protected:
    TaRelaxed<int> m_windowLength { defaultWindowLength };
    float m_sumSquares = 0.0f;                      // the audio thread's alone
    TaRelaxed<int> m_count { 0 };
    std::atomic<bool> m_restartRequested { false };     // taken by the audio thread's next block
};
