#pragma once

#include "ta_juce_helpers/analysis/observers/TaJuceDoubleBufferFlags.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomain.h"

/** A plain copy of the latest complex spectrum (its first numChannels rows), published through
    a double buffer (TaJuceDoubleBufferFlags) that displays read as copies.

    Threads: observeSpectrum on the processing thread, lock-free and, while the spectrum size
    stays, without allocating; readDoubleBufferedData on display threads (they exclude each
    other, never the writer); reset on any thread. */
class TaJuceObserverFrequencyDomainComplex : public TaJuceObserverFrequencyDomain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverFrequencyDomainComplex>;

    /** Work and published stores of numChannels x (fftSize / 2 + 1) zeros; numChannels rows of
        every spectrum are copied (rows a spectrum lacks are skipped). */
    TaJuceObserverFrequencyDomainComplex (int numChannels, int fftSize);
    ~TaJuceObserverFrequencyDomainComplex() override = default;

    /** The next spectrum starts from a zeroed copy. */
    void reset() override;

    /** Copies the spectrum's rows; a spectrum of another bin count first gives the work store
        its shape (that allocates). A silent spectrum (every bin 0) after a silent one moves
        the content generation on no further: it shows nothing new. */
    void observeSpectrum (SpectrumStore::Ptr spectrum) override;

    /** Copies the work store into the buffer that the writer owns and marks it new; moves the
        content generation on unless repeatsSilence (the work store is silent, as the spectrum
        published before it was: it shows nothing new). Writer's thread. */
    virtual void publish (bool repeatsSilence);

    /** Display threads: result = a new store holding the most recently published spectrum (the
        same one again when nothing new came); returns it. */
    SpectrumStore::Ptr readDoubleBufferedData (SpectrumStore::Ptr& result);

    /** The same into the caller's store (which takes the published shape; without allocating
        when it has it already). */
    void readDoubleBufferedDataInto (SpectrumStore& result);

    int getNumChannels() const noexcept     { return m_numChannels; }

private:
    TaJuceDoubleBufferFlags m_flags;
    juce::CriticalSection m_readLock;
    SpectrumStore::Ptr m_buffers[2];
    SpectrumStore::Ptr m_work;
    std::atomic<bool> m_resetRequested { false };
    bool m_publishedSilence = true;     // the writer's: the stores start silent
    const int m_numChannels;

    JUCE_DECLARE_NON_COPYABLE (TaJuceObserverFrequencyDomainComplex)
};
