#pragma once

// Shared pieces of the graph tests: observers that show a spectrum of known power per bin, and
// an editor on the editor base that holds one graph (not shown on the desktop: the display
// tests show it).

#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraph.h"
#include "ta_juce_helpers/controls/ControlsTestSupport.h"

#include <cmath>
#include <functional>

namespace graphtest
{
using Observer = TaJuceObserverFrequencyDomainLegacy;
using PowerOfBin = std::function<double (int channel, int bin)>;

/** Hands the observer one spectrum whose bin k of channel c has the power power (c, k) (a real
    bin of that magnitude); with no read open it is shown at once. */
inline void showSpectrum (Observer& observer, const PowerOfBin& power)
{
    const int bins = observer.getHalfSize() + 1;
    FreqDataStore<ComplexType<double>>::Ptr s (new FreqDataStore<ComplexType<double>> (observer.getNumChannels(), 2 * bins - 2));
    for (int c = 0; c < observer.getNumChannels(); ++c)
        for (int k = 0; k < bins; ++k)
            s->getChannelPointer (c)[k] = { std::sqrt (power (c, k)), 0.0 };
    observer.observeSpectrum (s);
}

/** An observer of channels x (fftSize / 2 + 1) bins with a display factor of 1, showing the
    given power. */
inline Observer::Ptr observerShowing (int channels, int fftSize, const PowerOfBin& power)
{
    Observer::Ptr o (new Observer (channels, fftSize, 48000.0f));
    o->setNormaliseBySize (false);
    o->setGain (1.0f);
    showSpectrum (*o, power);
    return o;
}

/** Hands a two-channel observer one spectrum whose every bin is the real amplitude left in
    channel 0 and right in channel 1. */
inline void showPair (Observer& observer, double left, double right)
{
    FreqDataStore<ComplexType<double>>::Ptr s (new FreqDataStore<ComplexType<double>> (2, 2 * observer.getHalfSize()));
    for (int k = 0; k <= observer.getHalfSize(); ++k)
    {
        s->getChannelPointer (0)[k] = { left, 0.0 };
        s->getChannelPointer (1)[k] = { right, 0.0 };
    }
    observer.observeSpectrum (s);
}

/** An observer (48 kHz, 4096 points) of two channels whose every bin is the real amplitude
    left and right (a negative amplitude is the inverted signal, 0 a silent channel), keeping
    complex copies for phases. */
inline Observer::Ptr observerOfPair (double left, double right)
{
    Observer::Ptr o (new Observer (2, 4096, 48000.0f));
    o->setNormaliseBySize (false);
    o->setGain (1.0f);
    o->enableComplexCopy();
    showPair (*o, left, right);
    return o;
}

/** The test editor of the controls' tests (built as products build theirs) holding one graph
    at (0, 0) over the whole editor: GraphEditor editor (processor, holding (graph), w, h). */
using GraphEditor = ctltest::TestEditor;

inline GraphEditor::Build holding (CFreqGraph& graph)
{
    return [&graph] (GraphEditor& e) {
        graph.setBounds (e.getLocalBounds());
        e.addAndShowOglChild (&graph);
    };
}
} // namespace graphtest
