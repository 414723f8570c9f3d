#pragma once

#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainLegacy.h"

/** A Legacy observer that shows the running mean of every spectrum since its last reset: each
    new power spectrum (after the Legacy merge with the one shown, unless that was consumed) is
    added into an accumulator, and the buffers show accumulator / count. The buffer being shown
    to a display is never written: the mean goes into the back buffer, and into the other buffer
    too once it is no longer shown. */
class TaJuceObserverFrequencyDomainAverage : public TaJuceObserverFrequencyDomainLegacy
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverFrequencyDomainAverage>;

    TaJuceObserverFrequencyDomainAverage (int numChannels, int fftSize, float sampleRate);
    ~TaJuceObserverFrequencyDomainAverage() override;

    /** Spectra averaged since the last reset (the writer's count). */
    int getAverageCount() const noexcept        { return m_averageCount; }

protected:
    bool spectrumWritten (PowerStore& filled, bool silent) override;
    void spectrumShown (const PowerStore& filled, PowerStore& newBack) override;
    void clearForReset() override;

private:
    int m_averageCount = 0;
    PowerStore::Ptr m_accumulator;

    JUCE_DECLARE_NON_COPYABLE (TaJuceObserverFrequencyDomainAverage)
};
