/*
 * These functions keep the spectrum graph's display records in its own owned array and hand them
 * to CFreqGraph through getDispInfo, so every base fetch lands in these GraphDisplayInfo records.
 * Record access, growth, reference capture and the per-frame fetch take m_lock, a re-entrant
 * juce::CriticalSection: fetchLiveAndReference holds it while the fetches take it again.
 * frequencyColour is a pure mapping from a pixel column to a log-spaced frequency and then to a
 * palette position.
 */
#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraph.h"

#include "ta_juce_helpers/analysis/base/TaJucePalette.h"

#include <cmath>
#include <cstring>

const juce::Colour CFreqSpectrumGraph::hotPink ((juce::uint8) 255, (juce::uint8) 105, (juce::uint8) 180);

CFreqSpectrumGraph::CFreqSpectrumGraph (const juce::String& componentName)
    : juce::Component (componentName),
      CFreqGraph (componentName)
{
}

CFreqSpectrumGraph::~CFreqSpectrumGraph()
{
    // Out of the drawn tree before the records go (the base's destructor comes too late).
    removeFromDrawnTree (*this);
}

int CFreqSpectrumGraph::getNumDispInfos()
{
    const juce::ScopedLock lock (m_lock);
    return m_graphDisplayInfos.size();
}

CFreqGraph::DispInfo* CFreqSpectrumGraph::getDispInfo (int index)
{
    return getGraphDisplayInfo (index);
}

CFreqSpectrumGraph::GraphDisplayInfo* CFreqSpectrumGraph::getGraphDisplayInfo (int index)
{
    const juce::ScopedLock lock (m_lock);
    return (unsigned) index < (unsigned) m_graphDisplayInfos.size() ? m_graphDisplayInfos.getUnchecked (index) : nullptr;
}

void CFreqSpectrumGraph::ensureNumDispInfos (int count)
{
    const juce::ScopedLock lock (m_lock);
    // Records are heap objects owned by the OwnedArray and deleted with it.
    while (m_graphDisplayInfos.size() < count)
        m_graphDisplayInfos.add (new GraphDisplayInfo());
}

bool CFreqSpectrumGraph::isFilled (int index)
{
    auto* record = getGraphDisplayInfo (index);
    return record != nullptr && record->m_filled.load();
}

void CFreqSpectrumGraph::captureReference (bool clearLive)
{
    const juce::ScopedLock lock (m_lock);
    // The copy length is the record's m_numPoints, so rows 0 to 3 must each hold that many floats.
    // A row pair with either pointer null is skipped.
    for (auto* record : m_graphDisplayInfos)
    {
        const int n = record->m_numPoints;
        for (int k = 0; k < 2; ++k)
        {
            float* live = record->m_values[k].get();
            float* reference = record->m_values[k + 2].get();
            if (live == nullptr || reference == nullptr)
                continue;
            std::memcpy (reference, live, sizeof (float) * (size_t) n);
            if (clearLive)
            {
                std::fill (live, live + n, 0.0f);
                std::fill (record->m_peaks[k].get(), record->m_peaks[k].get() + n, 0.0f);
            }
        }
    }
    // With m_referenceLive cleared, fetchLiveAndReference no longer refetches rows 2 and 3, so the
    // copy stays as captured.
    m_referenceShown = true;
    m_referenceLive = false;
    requestFrame();
}

// Column c sits at freqMin * (freqMax / freqMin)^(c / w), so both frequencies must be positive.
// From 20 to 20000 Hz over 1000 px, column 500 is about 632 Hz, giving p = ln(126.5) / ln(3999) ≈
// 0.58. Mode 3 gives trunc((0.58 + 0.003) * 12) / 12 = 7/12.
juce::Colour CFreqSpectrumGraph::frequencyColour (float freqMin, float freqMax, int width, int column, int colourMode) noexcept
{
    const float w = (float) juce::jmax (width, 1);
    const float f = freqMin * std::exp (std::log (freqMax / freqMin) / w * (float) column);
    const float p = std::log (f / 5.0f) / std::log (3999.0f);

    if (colourMode == 1)
        return getPaletteColour (p, 6);
    if (colourMode == 3)
        return getPaletteColour (std::trunc ((p + 0.003f) * 12.0f) / 12.0f, 6);
    return hotPink;
}

juce::Colour CFreqSpectrumGraph::getFrequencyColour (int column, int colourMode)
{
    // The colour returned for an unexpected mode is still hot pink; only the frame marks it.
    if (! isKnownColourMode (colourMode))
        drawPulsingFrame();
    return frequencyColour (m_freqMin.load(), m_freqMax.load(), getWidth(), column, colourMode);
}

void CFreqSpectrumGraph::drawScaleStripBackground()
{
    juce::Colour colour;
    const int mode = m_mouseMode.load();
    if (mode == 2)
        colour = juce::Colour ((juce::uint8) 100, (juce::uint8) 100, (juce::uint8) 100, (juce::uint8) 100);
    else if (mode == 4)
        colour = juce::Colour ((juce::uint8) 150, (juce::uint8) 150, (juce::uint8) 150, (juce::uint8) 100);
    else
        return;

    const int margin = m_leftMargin.load();
    // Level labels on side 1 put the strip at the right edge, any other side at x 0.
    const int x = m_levelLabelSide.load() == 1 ? getWidth() - margin : 0;
    fillRectColour ({ x, 0, margin, getHeight() }, colour.withMultipliedAlpha (m_alphas[2].load()));
}

//==============================================================================
juce::Colour CFreqSpectrumGraph::textureTint (int colourMode, juce::Colour colour) noexcept
{
    return colourMode == 5 || colourMode == 6 ? colour : juce::Colours::white.withBrightness (0.8f);
}

int CFreqSpectrumGraph::drawnPointCount()
{
    const juce::ScopedLock lock (m_lock);
    auto* record = getGraphDisplayInfo (0);
    if (record == nullptr)
        return 0;
    return juce::jmax (0, record->m_numPoints - (m_useMargins.load() ? m_leftMargin.load() : 0));
}

void CFreqSpectrumGraph::drawPointRow (const juce::Point<int>* points, juce::Colour colour, int count, bool asRuns)
{
    if (asRuns)
        drawHorizontalRuns (points, colour, count);
    else
        drawPolyline (points, colour, count);
}

void CFreqSpectrumGraph::drawTextureSection (GraphDisplayInfo& record, const juce::Rectangle<int>& dest,
                                             const juce::Rectangle<float>& section)
{
    // The texture is bound to the GL component on each call, and drawing is skipped while its id
    // is still 0.
    record.m_texture.bind (m_oglComponent.get());
    if (record.m_texture.textureId != 0)
        record.m_texture.drawSection (dest, section);
}

void CFreqSpectrumGraph::fetchLiveAndReference (int dispIndex)
{
    const juce::ScopedLock lock (m_lock);
    auto* record = getGraphDisplayInfo (dispIndex);
    if (record == nullptr)
        return;
    // Slot 0 is fetched with ballistics into rows 0 and 1, with the same lock held across both
    // fetches.
    fetchMagnitudes (0, dispIndex, true, false, false, false);
    if (m_referenceShown.load() && m_referenceLive.load() && record->m_observers[1] != nullptr)
        fetchMagnitudesIntoRows (1, dispIndex, 2, false, true, false);
}
