/*
 * Draws a stereo difference graph. In each column, the first channel's value minus the second's is
 * drawn upward from the centre line when positive, and its magnitude downward when negative, with
 * a peak hold on each side and an optional reference. Each frame, drawCurve fetches the record,
 * computeColumns turns values into pixel points and updates the peaks, drawBars fills the columns
 * of a filled record, and the point rows are drawn. resized must run before drawing, because the
 * centre line and half height it stores place every point. Mouse positions map to levels mirrored
 * about the centre.
 */
#include "ta_juce_helpers/analysis/graphs/CStereoGraph.h"

#include "ta_juce_helpers/analysis/graphs/GraphPixel.h"
#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"

#include <cmath>
#include <cstdio>

CStereoGraph::CStereoGraph (const juce::String& componentName)
    : juce::Component (componentName),
      CFreqSpectrumGraph (componentName)
{
}

CStereoGraph::~CStereoGraph() = default;

void CStereoGraph::resized()
{
    const int height = getHeight();
    // One pixel is left at each edge: height 202 gives 99 px either side of centre 101.
    m_halfPlotHeight = (float) (height - 2) * 0.5f - 1.0f;
    m_centreY = (float) height * 0.5f;
    CFreqSpectrumGraph::resized();
}

//==============================================================================
float CStereoGraph::readoutLevel (int y, int height, float top, float bottom) noexcept
{
    // Mirrored about the centre: both edges read top and the centre reads the midpoint. With top
    // 0, bottom -60 and height 200: y 0 gives 0, y 50 gives -15, and y 100 gives -30.
    const float c = (float) height * 0.5f;
    return top - (c - std::abs ((float) y - c)) * (top - bottom) / (float) height;
}

std::pair<float, float> CStereoGraph::clickLevels (int y, int height) noexcept
{
    // g runs from 0 at the edges to -50 at the centre. With height 200 and y 50: g = -25, clicked
    // = 0.75, other = -9, and the clicked value comes first because y lies in the upper half. The
    // centre row counts as the lower half.
    const float c = (float) height * 0.5f;
    const int half = juce::jmax (1, height / 2);
    const float g = (c - std::abs ((float) y - c)) * -50.0f / (float) half;
    const float clicked = (g + 100.0f) / 100.0f, other = (-1000.0f + 100.0f) / 100.0f;
    return (float) y < c ? std::make_pair (clicked, other) : std::make_pair (other, clicked);
}

void CStereoGraph::updateReadout (const juce::MouseEvent& e, float frequency)
{
    const int height = juce::jmax (1, getHeight());
    const float level = readoutLevel (e.y, height, m_levelTop.load(), m_levelBottom.load());
    const char* side = (float) e.y < (float) height * 0.5f ? "L" : "R";
    const auto frequencyPart = std::isfinite (frequency) ? frequencyText (frequency) : juce::String();

    // snprintf cuts the text at maxHoverTextLength characters rather than overflowing.
    char text[maxHoverTextLength + 1];
    std::snprintf (text, sizeof (text), "%s, %.1fdB %s", frequencyPart.toRawUTF8(), (double) level, side);
    setHoverText (text);
}

void CStereoGraph::handleClick (const juce::MouseEvent& e, float frequency)
{
    if (getHeight() < 1)
        return;
    const auto levels = clickLevels (e.y, getHeight());
    // Linear over 20 to 22000 Hz: 1000 Hz gives 980 / 21980 ≈ 0.0446. Marker parameter 0 is set to
    // 1 only after the three position values.
    setBoundParameter (m_markerParams[1].load(), (frequency - 20.0f) / 21980.0f);
    setBoundParameter (m_markerParams[2].load(), levels.first);
    setBoundParameter (m_markerParams[3].load(), levels.second);
    setBoundParameter (m_markerParams[0].load(), 1.0f);
}

//==============================================================================
void CStereoGraph::drawContent()
{
    // The overlay and readout come after the curve, so they draw on top of it.
    drawCurve (0);
    drawScaleOverlay();
    drawHoverReadout();
}

void CStereoGraph::drawScaleOverlay()
{
    drawScaleStripBackground();
    drawFrequencyLabels();
    drawLevelLabels (true);
}

void CStereoGraph::drawBackground()
{
    drawPlotBackground (m_backgroundColour.load());
    drawFrequencyGrid();
    // Each level line is drawn at y - 2 and again mirrored at height - y - 2, so both halves share
    // the grid.
    computeLevelGrid (2);
    const int width = getWidth(), height = getHeight();
    // In the current colour (the frequency grid's).
    for (int i = 0; i < m_numLevelLines; ++i)
    {
        const int y = m_levelLines[i].y;
        fillRect ({ 0, y - 2, width, 1 });
        fillRect ({ 0, height - y - 2, width, 1 });
    }
}

//==============================================================================
bool CStereoGraph::isBandEdge (const GraphDisplayInfo& record, int x, bool stepDrawing) const noexcept
{
    // Only in step drawing: a column where both channel rows change value at the next column
    // counts as a band boundary. The last column never does.
    if (! stepDrawing || x + 1 >= record.m_numPoints)
        return false;
    return record.m_values[0][x] != record.m_values[0][x + 1] && record.m_values[1][x] != record.m_values[1][x + 1];
}

void CStereoGraph::drawCurve (int dispIndex)
{
    const juce::ScopedLock lock (m_lock);
    auto* record = getGraphDisplayInfo (dispIndex);
    if (record == nullptr || record->m_observers[0] == nullptr)
        return;

    fetchLiveAndReference (dispIndex);
    // The fetch runs even with curves disabled, so ballistics and averaging keep advancing.
    if (! m_curvesEnabled.load())
        return;

    const float hh = m_halfPlotHeight.load();
    const auto map = GraphLevelMap::forRange (m_levelTop.load(), m_levelBottom.load(), hh, hh);
    computeColumns (*record, dispIndex, map);

    // Drawing order is bars, peaks, curves, then references, so each layer draws over the earlier
    // ones.
    if (isFilled (dispIndex))
        drawBars (*record, map);

    const float alpha = m_alphas[0].load();
    const bool filled = isFilled (dispIndex);
    const auto up = (filled ? record->m_outlineColours[0] : record->m_colours[0]).load().withAlpha (alpha);
    const auto down = (filled ? record->m_outlineColours[1] : record->m_colours[1]).load().withAlpha (alpha);
    const bool runs = isStepDrawing();
    const int n = drawnPointCount();

    if (m_showPeaks.load())
    {
        drawPointRow (record->m_peakPoints[0].get(), record->m_peakColours[0].load().withAlpha (alpha), n, runs);
        drawPointRow (record->m_peakPoints[1].get(), record->m_peakColours[1].load().withAlpha (alpha), n, runs);
    }
    // A filled record in band mode draws its curves only with m_curvesOverFill; otherwise the bars
    // stand alone.
    if (! filled || ! isBandMode() || m_curvesOverFill.load())
    {
        drawPointRow (record->m_curvePoints[0].get(), up, n, runs);
        drawPointRow (record->m_curvePoints[1].get(), down, n, runs);
    }
    // References are always polylines, even in step drawing.
    if (m_referenceShown.load())
        for (int k = 0; k < 2; ++k)
            drawPolyline (record->m_curvePoints[2 + k].get(), record->m_referenceColours[k].load().withAlpha (alpha), n);
}

void CStereoGraph::computeColumns (GraphDisplayInfo& record, int dispIndex, const GraphLevelMap& map)
{
    // Legacy records pass time 0. The decay needs now to be past the stored time, so from zeroed
    // times their peaks only rise.
    const auto now = record.m_legacyMode ? juce::Time (0) : ta::analysisClockNow();
    const float cy = m_centreY.load();
    const float g0 = m_referenceGain[0].load() * 0.9999f, g1 = m_referenceGain[1].load() * 0.9999f;
    const auto ref0 = map.calibrated (m_referenceScale[0].load(), m_referenceOffset[0].load());
    const auto ref1 = map.calibrated (m_referenceScale[1].load(), m_referenceOffset[1].load());
    const bool referenceShown = m_referenceShown.load(), difference = m_referenceDifference.load();
    const bool filled = isFilled (dispIndex), stepDrawing = isStepDrawing();
    const int centre = GraphPixel::truncated (cy);

    for (int x = 0; x < record.m_numPoints; ++x)
    {
        // Values 0.8 and 0.5 give up 0.3 and down 0; values 0.5 and 0.8 give up 0 and down 0.3.
        const float d = record.m_values[0][x] - record.m_values[1][x];
        const float up = d > 0.0f ? d : 0.0f, down = d > 0.0f ? 0.0f : -d;
        // Both peak curves get a value in every column, so the unused side receives 0 and its peak
        // can decay.
        updatePeakHold (up, 0, x, now, dispIndex);
        updatePeakHold (down, 1, x, now, dispIndex);

        if (filled && isBandEdge (record, x, stepDrawing))
        {
            // A band edge: every row at the centre line, no bar.
            record.m_curvePoints[0][x] = record.m_curvePoints[1][x] = { x, centre };
            record.m_peakPoints[0][x] = record.m_peakPoints[1][x] = { x, centre };
        }
        else
        {
            record.m_curvePoints[0][x] = { x, GraphPixel::truncated (cy - map.pixelOf (up)) };
            record.m_curvePoints[1][x] = { x, GraphPixel::truncated (map.pixelOf (down) + cy) };
            record.m_peakPoints[0][x] = { x, GraphPixel::truncated (cy - map.pixelOf (record.m_peaks[0][x])) };
            record.m_peakPoints[1][x] = { x, GraphPixel::truncated (map.pixelOf (record.m_peaks[1][x]) + cy) };
        }

        if (referenceShown)
        {
            const float a = record.m_values[2][x], b = record.m_values[3][x];
            float refUp = a, refDown = a;       // the first reference series on both sides
            // In difference mode the references split like the live values: a - b above the centre
            // when positive, otherwise b - a below.
            if (difference)
            {
                refUp = a - b > 0.0f ? a - b : 0.0f;
                refDown = a - b > 0.0f ? 0.0f : b - a;
            }
            record.m_curvePoints[2][x] = { x, GraphPixel::truncated (cy - ref0.pixelOf (refUp * g0)) };
            record.m_curvePoints[3][x] = { x, GraphPixel::truncated (ref1.pixelOf (refDown * g1) + cy) };
        }
    }
}

void CStereoGraph::drawBars (GraphDisplayInfo& record, const GraphLevelMap& map)
{
    const float cy = m_centreY.load();
    const float alpha = m_alphas[0].load();
    const int colourMode = record.m_colourMode.load();
    const bool textured = isTexturedColourMode (colourMode), stepDrawing = isStepDrawing();
    const float top = m_levelTop.load(), bottom = m_levelBottom.load();
    const float l0 = m_defaultLevelBottom.load(), l1 = m_defaultLevelTop.load();
    const auto firstColour = record.m_colours[0].load(), secondColour = record.m_colours[1].load();

    for (int x = 0; x < record.m_numPoints; ++x)
    {
        const float d = record.m_values[0][x] - record.m_values[1][x];
        // Equal channels draw no bar, and neither do band edges.
        if (d == 0.0f || isBandEdge (record, x, stepDrawing))
            continue;

        const float yU = map.pixelOf (d > 0.0f ? d : 0.0f), yD = map.pixelOf (d > 0.0f ? 0.0f : -d);
        const int upperEnd = GraphPixel::truncated (cy - yU), lowerEnd = GraphPixel::truncated (yD + cy);
        const auto barColour = d > 0.0f ? firstColour : secondColour;

        if (! textured)
        {
            const auto colour = colourMode == 0 ? barColour : getFrequencyColour (x, colourMode);
            const auto c1 = colour.withAlpha (alpha);
            // The outer end is at full alpha and the centre end at half: alpha byte 200 becomes
            // 100 at the centre.
            const auto c2 = c1.withAlpha ((juce::uint8) (c1.getAlpha() >> 1));
            drawGradientLine ({ x, upperEnd }, d > 0.0f ? c1 : c2, { x, lowerEnd }, d > 0.0f ? c2 : c1);
            continue;
        }

        // Textured bars need a default range with top above bottom and a positive centre line;
        // otherwise the column is skipped.
        if (! (l1 > l0) || ! (cy > 0.0f))
            continue;
        setColour (textureTint (colourMode, barColour));
        // span is the visible level range as a share of the default range, and base places the
        // visible midpoint on the texture. A visible range equal to a default range of -60 to 0
        // gives span 1 and base 1. A full-height upper bar then reads the texture's top half, and
        // a lower bar reads from the middle with a negative height.
        const float span = (top - bottom) / (l1 - l0);
        const float base = (l1 - (bottom + top) * 0.5f) / ((l1 - l0) * 0.5f);
        juce::Rectangle<float> section;
        if (d > 0.0f)
        {
            const float t = yU / cy * span;
            section = { 0.0f, (base - t) * 0.5f, 1.0f, t * 0.5f };
        }
        else
        {
            const float t = yD / cy * span;
            section = { 0.0f, base * 0.5f, 1.0f, -t * 0.5f };
        }
        // The destination is one pixel wide, between the bar's two ends in either order.
        drawTextureSection (record, { x, juce::jmin (lowerEnd, upperEnd), 1, std::abs (lowerEnd - upperEnd) }, section);
    }
}
