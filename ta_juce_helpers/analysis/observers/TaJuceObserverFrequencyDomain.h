#pragma once

#include "ta_juce_helpers/analysis/FreqDataStore.h"
#include "ta_juce_helpers/processor/TaJuceObserver.h"

/** Base of the frequency-domain observers: they receive every spectrum (numChannels rows of
    N/2 + 1 complex bins) on the processing thread, reduce it into stores of their own and
    publish the result to displays without blocking the writer. */
class TaJuceObserverFrequencyDomain : public TaJuceObserver
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TaJuceObserverFrequencyDomain>;
    using SpectrumStore = FreqDataStore<ComplexType<double>>;

    TaJuceObserverFrequencyDomain() = default;
    ~TaJuceObserverFrequencyDomain() override = default;

    /** Processing thread, once per spectrum: must neither lock nor allocate in steady state.
        A null spectrum does nothing. */
    virtual void observeSpectrum (SpectrumStore::Ptr spectrum) = 0;
};
