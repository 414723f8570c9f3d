#pragma once

#include "ta_juce_helpers/analysis/FreqDataStore.h"

/** What a spectral frame processor calls with every frame's spectrum (numChannels rows of
    N/2 + 1 bins), between the forward and the inverse transform: it may read the bins and
    change them in place. Runs synchronously on the processing thread (the owner's audio
    callback): it must neither allocate nor lock. */
class SpectrumHook
{
public:
    virtual ~SpectrumHook() = default;

    virtual void processSpectrum (FreqDataStore<ComplexType<double>>::Ptr spectrum) = 0;
};
