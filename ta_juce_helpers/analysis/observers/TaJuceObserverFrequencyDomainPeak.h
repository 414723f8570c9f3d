#pragma once

#include "ta_juce_helpers/analysis/observers/TaJuceDoubleBufferFlags.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomain.h"
#include "ta_juce_helpers/core/TaAtomics.h"

/** Per bin of every spectrum: a level (magnitude) that rises at once and falls by at most the
    release factor per spectrum, and the largest magnitude since the last reset; both published
    through a double buffer (TaJuceDoubleBufferFlags) that displays read as copies.

    Threads: observeSpectrum on the processing thread, lock-free and, in steady state, without
    allocating; readLevelsAndPeaks on display threads (they exclude each other, never the
    writer); reset and the rate setters on any thread. prepare and setSize replace the stores:
    call them while no spectrum is being observed (prepareToPlay), never on the audio thread. */
class TaJuceObserverFrequencyDomainPeak : public TaJuceObserverFrequencyDomain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverFrequencyDomainPeak>;
    using PowerStore = FreqDataStore<double>;

    TaJuceObserverFrequencyDomainPeak() = default;
    ~TaJuceObserverFrequencyDomainPeak() override = default;

    /** Sample rate, stores for numChannels x (fftSize / 2 + 1), release 100 dB/s, peak rate
        10000 dB/s and the size scale of the transform length. */
    void prepare (int numChannels, int fftSize, float sampleRate);

    /** The next spectrum starts from zero levels and peaks. */
    void reset() override;

    void observeSpectrum (SpectrumStore::Ptr spectrum) override;

    /** Release and peak rates in dB per second; each recomputes its factor per spectrum. */
    virtual void setReleaseRate (float dbPerSecond);
    virtual void setPeakRate (float dbPerSecond);
    virtual void setSampleRate (float sampleRate);
    virtual void setSize (int fftSize, int numChannels);

    /** Copies the work stores into the buffer that the writer owns and marks it new. */
    virtual void publish();

    /** A new store of numChannels x (fftSize / 2 + 1) zeros; the caller's is the only
        reference. */
    PowerStore::Ptr createPowerSpectrumStore() const;

    /** Display threads: the most recently published levels and peaks, as new stores. */
    void readLevelsAndPeaks (PowerStore::Ptr& levels, PowerStore::Ptr& peaks);

    /** The same into the caller's stores (which take the published shape; without allocating
        when they have it already). */
    void readLevelsAndPeaksInto (PowerStore& levels, PowerStore& peaks);

    float getReleaseRate() const noexcept       { return m_releaseRate; }
    float getReleaseFactor() const noexcept     { return m_releaseFactor; }
    float getPeakRate() const noexcept          { return m_peakRate; }
    float getPeakFactor() const noexcept        { return m_peakFactor; }
    float getSampleRate() const noexcept        { return m_sampleRate; }
    float getSizeScale() const noexcept         { return m_sizeScale; }
    int getFftSize() const noexcept             { return m_fftSize; }
    int getNumChannels() const noexcept         { return m_numChannels; }

private:
    /** 10^(v/20) for v in dB per spectrum, 1e10 above 200 dB. */
    static float factorForDecibels (float v) noexcept;

    TaJuceDoubleBufferFlags m_flags;
    juce::CriticalSection m_readLock;
    PowerStore::Ptr m_levelBuffers[2];
    PowerStore::Ptr m_peakBuffers[2];
    PowerStore::Ptr m_peakWork;
    PowerStore::Ptr m_levelWork;
    TaRelaxed<float> m_releaseRate { 0.0f };
    TaRelaxed<float> m_releaseFactor { 1.0f };
    TaRelaxed<float> m_peakRate { 0.0f };
    TaRelaxed<float> m_peakFactor { 1.0f };
    std::atomic<bool> m_resetRequested { false };
    TaRelaxed<int> m_fftSize { 0 };
    TaRelaxed<int> m_numChannels { 0 };
    TaRelaxed<float> m_sizeScale { 0.0f };
    TaRelaxed<float> m_sampleRate { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (TaJuceObserverFrequencyDomainPeak)
};
