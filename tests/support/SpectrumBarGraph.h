#pragma once

// A spectrum graph drawn the way the framework's graphs draw one, for display tests and the
// frame benchmark: the background (paler above half the sample rate), the frequency grid, the
// level grid lines, record 0's first channel as one bar per pixel column (fetched with
// ballistics, peaks held), then the frequency and level labels and the readout.

#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"
#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraph.h"

#include <cmath>

namespace tatest
{
class SpectrumBarGraph : public CFreqSpectrumGraph
{
public:
    SpectrumBarGraph() : juce::Component ("Spectrum"), CFreqSpectrumGraph ("Spectrum")
    {
        ensureNumDispInfos (1);
        m_showLevelGrid = true;
    }

    juce::String getTypeName() override     { return "SpectrumBarGraph"; }

    void drawBackground() override
    {
        drawPlotBackground (backgroundColour.load());
        drawFrequencyGrid();
        computeLevelGrid (1);
        setColour (levelLineColour.load());
        for (int i = 0; i < m_numLevelLines; ++i)
            fillRect ({ 0, m_levelLines[i].y - 2, getWidth(), 1 });
    }

    void drawContent() override
    {
        drawCurve (0);
        drawFrequencyLabels();
        drawLevelLabels (false);
        drawHoverReadout();
    }

    /** Bars from the plot's bottom up to each column's level in the record's first colour. */
    void drawCurve (int index) override
    {
        auto* record = getGraphDisplayInfo (index);
        if (record == nullptr || record->m_observers[0] == nullptr)
            return;

        fetchMagnitudes (0, index, true, false, false, false);

        const auto now = ta::analysisClockNow();
        const int left = m_useMargins.load() ? m_leftMargin.load() : 0;
        const int n = record->m_numPoints - left;
        const int plotBottom = getHeight() - (m_useMargins.load() ? m_bottomMargin.load() : 0);
        const float top = m_levelTop.load(), bottom = m_levelBottom.load();
        setColour (record->m_colours[0].load());
        for (int j = 0; j < n; ++j)
        {
            const float v = record->m_values[0][j];
            updatePeakHold (v, 0, j, now, index);
            if (! (v > 0.0f) || ! (top > bottom))
                continue;
            const float level = 20.0f * std::log10 (v);
            const int h = juce::jlimit (0, plotBottom, (int) ((level - bottom) / (top - bottom) * (float) plotBottom));
            if (h > 0)
                fillRect ({ left + j, plotBottom - h, 1, h });
        }
    }

    TaJuceAtomicColour backgroundColour { juce::Colour (0xff102030) };
    TaJuceAtomicColour levelLineColour { juce::Colour (0xff303030) };
};
} // namespace tatest
