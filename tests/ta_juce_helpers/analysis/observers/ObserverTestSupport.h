#pragma once

// Pieces of the observer tests: spectra whose bins are given per test, a Legacy observer whose
// two buffers a test can reach, and a hook that feeds observers from a frame processor.

#include "AnalysisTestSupport.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainAverage.h"

#include <initializer_list>
#include <vector>

namespace anatest
{
using Spectrum = FreqDataStore<ComplexType<double>>;

/** A spectrum of zeros except the listed (channel, bin, re, im) entries. */
struct BinValue { int channel, bin; double re, im; };
inline Spectrum::Ptr spectrumWith (int channels, int N, std::initializer_list<BinValue> values)
{
    Spectrum::Ptr s (new Spectrum (channels, N));
    for (const auto& v : values)
        s->getChannelPointer (v.channel)[v.bin] = { v.re, v.im };
    return s;
}

/** Both power buffers of a Legacy (or Average) observer, for tests. */
template <typename Observer>
class Exposed : public Observer
{
public:
    using Observer::Observer;
    FreqDataStore<double>& buffer (int i)       { return this->powerBuffer (i); }
};

/** Feeds every frame's spectrum to the observers it holds. */
class ObserverHook : public SpectrumHook
{
public:
    std::vector<TaJuceObserverFrequencyDomain*> observers;

    void processSpectrum (Spectrum::Ptr spectrum) override
    {
        for (auto* o : observers)
            o->observeSpectrum (spectrum);
    }
};
} // namespace anatest
