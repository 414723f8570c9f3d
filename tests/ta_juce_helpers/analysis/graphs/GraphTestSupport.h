#pragma once

// Shared pieces of the graph tests: observers that show a spectrum of known power per bin, and
// a product editor on the editor base that holds one graph (not shown on the desktop: the
// display tests show it).

#include "support/TestProcessor.h"
#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraph.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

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

/** A product editor, built as products build theirs, whose only control is a graph at (0, 0)
    filling the editor. */
class GraphEditor : public TaJuceEditorBase
{
public:
    GraphEditor (TestProcessor& processor, CFreqGraph& graph, int w, int h)
        : TaJuceEditorBase (processor), m_graph (graph), m_width (w), m_height (h)
    {
        const juce::ScopedLock lock (m_editorLock);
        applyDefaultSize();
        buildLayout();
        startRendering();
        updateGui();
        m_initialBounds = getLocalBounds();
    }

    ~GraphEditor() override
    {
        closeEditor();
        removeOglChild (&m_graph);
    }

    void applyDefaultSize() override    { setSize (m_width, m_height); }

    void buildLayout() override
    {
        m_graph.setBounds (0, 0, m_width, m_height);
        addAndShowOglChild (&m_graph);
    }

    void renderUnderlay() override
    {
        TaOglGL::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
    }

private:
    CFreqGraph& m_graph;
    int m_width, m_height;
};
} // namespace graphtest
