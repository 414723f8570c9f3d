#pragma once

#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/processor/TaJuceObserver.h"

class TaJuceProcessorBase;

/** Correlation between two channels of the owner's audio, measured on the audio thread over
    windows of samples: the normalised cross product sum (a b) / sqrt (sum (a a) sum (b b))
    of the window, without removal of the means; 0 when the window is (almost) silent.

    Every completed window gives the last value, a one-pole smoothed value (0.05 new, 0.95
    old; the correlation meter shows it) and a hit in a histogram of 100 entries over -1 .. 1,
    all of whose entries fade by 0.99 per window. A window that met a non-finite sample gives
    nothing (the values stay; the next window starts clean).

    The channels are chosen by role (0 .. 16), so that they follow the host's speaker format:
    on blocks of more than two channels the owner's current format (updateRouting (-1);
    format 0 without an owner) maps each role to its position; on blocks of one or two
    channels the roles are the channel indices. A block without both channels is ignored.

    Threads: observeAudio on the audio thread (no allocation, no lock of its own); the value
    getters on any thread (a display reads them on the render thread); reset and the setters
    on any thread. The window's sums belong to the audio thread: reset asks it to start a new
    window at its next block (a flag that block takes), so a reset never meets a block half
    way.
    Every shared field is a relaxed atomic: a reader sees each value whole, the histogram
    entry by entry.
*/
class TaJuceObserverTimeDomainCorrelation  : public TaJuceObserverTimeDomain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverTimeDomainCorrelation>;

    static constexpr int histogramSize = 100;

    /** Roles (or channel indices) of the two channels, samples per measurement (below 1 the
        observer measures nothing) and the owning processor (may be null). */
    TaJuceObserverTimeDomainCorrelation (int roleA, int roleB, int windowLength,
                                         TaJuceProcessorBase* processor = nullptr);

    void observeAudio (const juce::AudioBuffer<float>& buffer) override;

    /** Starts a new window with the audio thread's next block (any thread; until then
        getSamplesInWindow reads 0); the values, the smoothed value and the histogram stay. */
    void reset() override;

    float getCorrelation() const noexcept                   { return m_correlation; }
    float getSmoothedCorrelation() const noexcept           { return m_smoothedCorrelation; }
    /** Histogram entry k (values -1 + k / 50 .. -1 + (k + 1) / 50); 0 outside 0 .. 99. */
    float getHistogram (int k) const noexcept;
    /** Samples collected towards the next value. */
    int getSamplesInWindow() const noexcept;

    void setRoles (int roleA, int roleB) noexcept           { m_roleA = roleA; m_roleB = roleB; }
    int getRoleA() const noexcept                           { return m_roleA; }
    int getRoleB() const noexcept                           { return m_roleB; }
    /** A window shorter than what is already collected ends with the next block. */
    void setWindowLength (int samples) noexcept             { m_windowLength = samples; }
    int getWindowLength() const noexcept                    { return m_windowLength; }

protected:
    /** The channel positions of the two roles in a block of numChannels; -1 for none. */
    void findPositions (int numChannels, int& posA, int& posB) const;
    /** Ends a window: the values and the histogram from the sums. */
    void completeWindow (float sumAB, float sumAA, float sumBB, int count) noexcept;

    TaRelaxed<int> m_roleA, m_roleB;
    TaRelaxed<float> m_correlation { 0.0f };
    TaRelaxed<float> m_smoothedCorrelation { 0.0f };
    TaRelaxed<float> m_histogram[histogramSize] {};
    float m_sumAB = 0.0f, m_sumAA = 0.0f, m_sumBB = 0.0f;     // the audio thread's alone
    TaRelaxed<int> m_count { 0 };
    std::atomic<bool> m_resetRequested { false };           // taken by the audio thread's next block
    TaRelaxed<int> m_windowLength;
    TaJuceProcessorBase* const m_processor;
};
