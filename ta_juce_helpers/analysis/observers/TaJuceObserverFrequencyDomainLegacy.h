#pragma once

#include "ta_juce_helpers/analysis/observers/TaJuceFrontBackState.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomain.h"
#include "ta_juce_helpers/core/TaAtomics.h"

#include <memory>

/** Power spectra (|bin|^2, optionally weighted) of every spectrum it observes, published to
    displays through a front and a back buffer (TaJuceFrontBackState): the writer fills the
    back buffer and shows it when no read is open, else the next reader to arrive shows it
    (once the reads open then have ended).
    Until a display marks the front consumed, each new spectrum is merged with the one shown by
    its maximum per bin, so a display never misses a peak. Optionally keeps copies of the
    complex spectra beside the power spectra.

    Threads: observeSpectrum on the processing thread, never waiting; displays read between
    beginRead and endRead (or with a ScopedRead) on any thread; set-up calls (enableComplexCopy,
    copyFrom) on the message thread. reset may be called anywhere: it happens at once when
    nobody reads or writes, else before the next spectrum that finds no read open. A spectrum
    that arrives while an exclusive set-up call works is skipped. Settings are relaxed atomics.
*/
class TaJuceObserverFrequencyDomainLegacy : public TaJuceObserverFrequencyDomain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverFrequencyDomainLegacy>;
    using PowerStore = FreqDataStore<double>;

    /** Stores of numChannels x (fftSize / 2 + 1) bins, all zero. */
    TaJuceObserverFrequencyDomainLegacy (int numChannels, int fftSize, float sampleRate);
    ~TaJuceObserverFrequencyDomainLegacy() override;

    /** Front 0, and both buffers (and complex copies) zeroed once until the next spectrum. */
    void reset() override;

    /** Every spectrum moves the content generation on once it can be read, except a silent
        one (every power 0 once written, merged or averaged) after a silent one: that shows
        nothing new. So do a reset, a frozen copy and complex copies turned on. */
    void observeSpectrum (SpectrumStore::Ptr spectrum) override;

    /** Stores the sample rate only (weights follow it at the next weighted spectrum). */
    virtual void setSampleRate (float sampleRate)   { m_sampleRate = sampleRate; }
    virtual float getSampleRate() const             { return m_sampleRate; }

    //==============================================================================
    /** Opens a read: from here to endRead the front buffers do not change. Returns the front's
        index. A pending spectrum is shown first (after the reads open at that moment end). */
    int beginRead() noexcept;
    void endRead() noexcept;

    /** A read for a scope, with the front buffers it may use. */
    class ScopedRead
    {
    public:
        explicit ScopedRead (TaJuceObserverFrequencyDomainLegacy& o) noexcept : m_observer (o), m_front (o.beginRead()) {}
        ~ScopedRead()                                       { m_observer.endRead(); }

        const PowerStore& getPower() const noexcept         { return *m_observer.m_power[m_front]; }
        /** Null unless complex copies are kept. */
        const SpectrumStore* getComplex() const noexcept    { return m_observer.m_complex[m_front].get(); }
        int getFront() const noexcept                       { return m_front; }

    private:
        TaJuceObserverFrequencyDomainLegacy& m_observer;
        const int m_front;

        JUCE_DECLARE_NON_COPYABLE (ScopedRead)
    };

    /** Displays: the front has been drawn (magnitudes, phases); cleared whenever it changes. */
    void markConsumed() noexcept                        { m_consumed = true; }
    void markConsumedAux() noexcept                     { m_consumedAux = true; }
    bool isConsumed() const noexcept                    { return m_consumed; }
    bool isConsumedAux() const noexcept                 { return m_consumedAux; }

    /** Displays keep the time of their last read here (0 at construction). */
    void setLastReadTime (juce::Time t) noexcept        { m_lastReadTime = t.toMilliseconds(); }
    juce::Time getLastReadTime() const noexcept         { return juce::Time (m_lastReadTime); }

    //==============================================================================
    /** Keeps copies of the complex spectra from now on (allocates; message thread). */
    void enableComplexCopy();
    bool keepsComplexCopies() const noexcept            { return m_keepComplex; }

    /** Makes this observer a frozen copy of other: both power buffers (and complex copies when
        other keeps them) become copies of what other shows, with other's front index, gain,
        weighting and sample rate. Construct the copy with other's channel count and 2 x its
        half size. Allocates; message thread. */
    void copyFrom (Ptr other);

    /** New spectra go straight into the front buffer (no swapping) while on. A spectrum that
        finds a read open is then skipped. */
    void setWriteFront (bool on) noexcept               { m_writeFront = on; }
    bool getWriteFront() const noexcept                 { return m_writeFront; }

    void setWeighting (bool enabled, int type) noexcept { m_weightingType = type; m_weightingEnabled = enabled; }
    bool isWeightingEnabled() const noexcept            { return m_weightingEnabled; }
    int getWeightingType() const noexcept               { return m_weightingType; }

    void setGain (float gain) noexcept                  { m_gain = gain; }
    float getGain() const noexcept                      { return m_gain; }
    void setNormaliseBySize (bool on) noexcept          { m_normaliseBySize = on; }
    bool getNormaliseBySize() const noexcept            { return m_normaliseBySize; }
    float getSizeScale() const noexcept                 { return m_sizeScale; }

    /** The level factor of a display: (normalised by size ? size scale : 1) x gain. */
    float getDisplayFactor() const noexcept;

    int getNumChannels() const noexcept                 { return m_numChannels; }
    int getHalfSize() const noexcept                    { return m_halfSize; }
    int getSwapCount() const noexcept                   { return m_swapCount; }
    int getNumReaders() const noexcept                  { return m_state.getNumReaders(); }
    bool isSwapPending() const noexcept                 { return m_state.isPending(); }
    int getFront() const noexcept                       { return m_state.getFront(); }

    /** The weights of the last weighted spectrum (halfSize + 1; zero until then). Writer's
        thread, or while nothing is observed. */
    const float* getWeights() const noexcept            { return m_weights.get(); }

    /** Recomputes the size scale from the transform length. */
    void computeSizeScale() noexcept;

protected:
    /** Writer, after the spectrum's power is complete in `filled` (the back buffer, or the
        front in write-front mode), before it is shown. `silent`: every value of `filled` is 0;
        returns whether every value is 0 once it has finished (the base changes nothing). */
    virtual bool spectrumWritten (PowerStore& filled, bool silent);

    /** Writer, after `filled` has become the front: `newBack` (the former front) belongs to the
        writer until it returns. */
    virtual void spectrumShown (const PowerStore& filled, PowerStore& newBack);

    /** Zeroes what a reset zeroes; runs while the buffers are held exclusively. */
    virtual void clearForReset();

    PowerStore& powerBuffer (int index) noexcept        { return *m_power[index]; }

private:
    /** The spectrum's power (weighted) into the target's buffers; true when every value of the
        target's power is 0 then. */
    bool writeSpectrum (const SpectrumStore& spectrum, int target);
    /** The weights of the current weighting, computed when its type or rate changed; null
        without weighting (or without a curve for its type). */
    const float* currentWeights();
    /** Each value of back raised to front's where that is larger; true when every value it
        left is 0. */
    static bool mergeWithFront (PowerStore& back, const PowerStore& front) noexcept;
    void noteShown() noexcept;
    /** Writer, after a spectrum's write: the content generation moves on unless it repeats
        silence. */
    void noteWritten (bool silent) noexcept;

    // Declared in this order, so the destructor releases the weights, then the complex copies
    // and then the power buffers, each pair second before first.
    PowerStore::Ptr m_power[2];
    SpectrumStore::Ptr m_complex[2];
    TaRelaxed<juce::int64> m_lastReadTime { 0 };
    const int m_numChannels;
    const int m_halfSize;
    TaJuceFrontBackState m_state;
    TaRelaxed<bool> m_writeFront { false };
    TaRelaxed<bool> m_consumed { false };
    TaRelaxed<bool> m_consumedAux { false };
    TaRelaxed<int> m_swapCount { 0 };
    TaRelaxed<bool> m_normaliseBySize { true };
    TaRelaxed<float> m_sizeScale { 0.0f };
    TaRelaxed<float> m_gain { 1.0f };
    TaRelaxed<bool> m_weightingEnabled { false };
    std::unique_ptr<float[]> m_weights;
    TaRelaxed<int> m_weightingType { 0 };
    TaRelaxed<float> m_sampleRate { 0.0f };
    TaRelaxed<bool> m_keepComplex { false };
    bool m_cleared = false;                   // the writer's, or an exclusive holder's
    bool m_shownSilence = true;               // the same: the last spectrum written was silent
    std::atomic<bool> m_resetRequested { false };
    int m_weightsType = 0;                    // what the weights were computed for
    float m_weightsSampleRate = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (TaJuceObserverFrequencyDomainLegacy)
};
