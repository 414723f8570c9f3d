/*
 * Draws a spectrum graph from a display record. Under the graph's lock, drawCurve clears the
 * per-frame state, turns each column's channel, peak and reference values into pixel points, then
 * hands them to the one-curve or two-curve drawer chosen by the display mode. One-curve modes
 * merge the channels (left, right, larger or mean); modes 2, 5, 7 and 8 draw two curves, with 7
 * and 8 as half sum and half difference. Filled one-curve modes add an OpenGL gradient strip or
 * texture slices under the curve, and mouse heights map back to levels between the top and bottom.
 */
#include "ta_juce_helpers/analysis/graphs/CCompositeGraph.h"

#include "ta_juce_helpers/analysis/graphs/GraphPixel.h"
#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
bool isTwoCurveMode (int mode) noexcept         { return mode == 2 || mode == 5 || mode == 7 || mode == 8; }

/** The record colours of a one-curve mode: 0 and 1 the channels, 2 the combination; -1 (all
    transparent) for a mode that is none of the nine. */
int colourIndexOf (int mode) noexcept
{
    switch (mode)
    {
        case 0: return 0;
        case 1: return 1;
        case 3: case 4: case 6: return 2;
        default: return -1;
    }
}

/** The one-curve value of a mode from the two channels' values. */
float combine (int mode, float l, float r) noexcept
{
    switch (mode)
    {
        case 1: return r;
        case 3: return juce::jmax (l, r);
        case 4: case 6: return (l + r) * 0.5f;
        default: return l;
    }
}

} // namespace

CCompositeGraph::CCompositeGraph (const juce::String& componentName)
    : juce::Component (componentName),
      CFreqSpectrumGraph (componentName)
{
}

CCompositeGraph::~CCompositeGraph() = default;

//==============================================================================
int CCompositeGraph::columnsBelowHalfRate (float sampleRate, float freqMin, float freqMax, int n) noexcept
{
    // Returns 0 for non-positive or NaN inputs, and when half the rate is at or below freqMin.
    if (n <= 0 || ! (freqMin > 0.0f) || ! (freqMax > freqMin) || ! (sampleRate > 0.0f))
        return 0;
    // m counts the log-spaced columns below half the rate: 1000 columns from 20 Hz to 20 kHz at
    // 22050 Hz give 1000 x ln 551.25 / ln 1000, about 913.8, so 913; at 48000 Hz m passes n and
    // all 1000 remain.
    const double m = std::log ((double) (sampleRate * 0.5f / freqMin)) * n / std::log ((double) (freqMax / freqMin));
    if (! (m > 0.0))
        return 0;
    return m >= (double) n ? n : (int) m;
}

float CCompositeGraph::readoutLevel (int y, int h, float top, float bottom) noexcept
{
    // Reads three pixels below the pointer: y 0 on a 200-pixel plot from 0 to -100 dB reads -1.5
    // dB.
    return top - ((float) (y + 3) / (float) h) * (top - bottom);
}

float CCompositeGraph::clickLevel (int y, int height, float top, float bottom) noexcept
{
    // Unlike the readout, this has no three-pixel offset and uses the full component height.
    return top - ((float) y / (float) height) * (top - bottom);
}

//==============================================================================
void CCompositeGraph::drawContent()
{
    // The curve comes first, then the labels and strip over it, and the hover readout last, on
    // top.
    drawCurve (0);
    drawOverlay ({ 0, 0 });
    drawHoverReadout();
}

void CCompositeGraph::drawOverlay (juce::Point<int>)
{
    drawFrequencyLabels();
    drawScaleStripBackground();
    drawLevelLabels (false);
}

void CCompositeGraph::drawBackground()
{
    drawPlotBackground (m_backgroundColour.load());
    drawFrequencyGrid();
    computeLevelGrid (1);
    if (! m_showLevelGrid.load())
        return;
    // In the current colour (the frequency grid's).
    for (int i = 0; i < m_numLevelLines; ++i)
        fillRect ({ 0, m_levelLines[i].y - 2, getWidth(), 1 });
}

void CCompositeGraph::drawPointCurve (const juce::Point<int>* points, juce::Colour colour, int count, bool asPolyline)
{
    // A count of -1 takes drawnPointCount(); asPolyline reaches drawPointRow inverted, as its run
    // flag.
    if (count == -1)
        count = drawnPointCount();
    drawPointRow (points, colour, count, ! asPolyline);
}

//==============================================================================
void CCompositeGraph::drawCurve (int dispIndex)
{
    // The lock covers the whole frame; m_frame is cleared first so that an early return leaves no
    // stale column count.
    const juce::ScopedLock lock (m_lock);
    m_frame = {};
    auto* record = getGraphDisplayInfo (dispIndex);
    if (record == nullptr)
        return;

    if (record->m_observers[0] == nullptr)
    {
        // A record without a first observer gets a translucent orange wash instead of curves.
        fillRectColour (getLocalBounds(), juce::Colour ((juce::uint8) 255, (juce::uint8) 165, (juce::uint8) 0).withAlpha (0.2f));
        return;
    }

    // A narrower graph draws fewer columns; the rows keep their allocation.
    if (record->m_numPoints > getWidth())
        record->m_numPoints = juce::jmax (0, getWidth());
    const int n = juce::jmax (0, record->m_numPoints - (m_useMargins.load() ? m_leftMargin.load() : 0));

    if (! m_curvesEnabled.load())
        return;

    fetchLiveAndReference (dispIndex);
    computeColumns (*record, dispIndex, n);

    const int mode = m_displayMode.load();
    if (m_frame.twoCurves)
        drawTwoCurves (*record, dispIndex);
    else
        drawOneCurve (*record, dispIndex, mode);
}

void CCompositeGraph::computeColumns (GraphDisplayInfo& record, int dispIndex, int n)
{
    const auto now = record.m_legacyMode ? juce::Time (0) : ta::analysisClockNow();
    const int bottomMargin = m_useMargins.load() ? m_bottomMargin.load() : 0;
    // C leaves three pixels above the plot; H is the plot's bottom, and y() counts pixels up from
    // it.
    const float C = (float) (getHeight() - 3 - bottomMargin);
    const float H = (float) (getHeight() - bottomMargin);
    const bool alternate = m_useAlternateLevels.load();
    const float top = alternate ? m_alternateLevelTop.load() : m_levelTop.load();
    const float bottom = alternate ? m_alternateLevelBottom.load() : m_levelBottom.load();
    const auto map = GraphLevelMap::forRange (top, bottom, C * 0.5f, C);
    const float g0 = m_referenceGain[0].load() * 0.999f, g1 = m_referenceGain[1].load() * 0.999f;
    const auto ref0 = map.calibrated (m_referenceScale[0].load(), m_referenceOffset[0].load());
    const auto ref1 = map.calibrated (m_referenceScale[1].load(), m_referenceOffset[1].load());
    const bool referenceShown = m_referenceShown.load();
    const int mode = m_displayMode.load();
    const bool filled = isFilled (dispIndex);

    m_frame.plotBottom = H;
    m_frame.plotSpan = C;
    m_frame.stepDrawing = isStepDrawing();
    m_frame.twoCurves = isTwoCurveMode (mode);
    m_frame.columns = columnsBelowHalfRate (getSampleRate(), m_freqMin.load(), m_freqMax.load(), n);

    const int left = m_useMargins.load() ? m_leftMargin.load() : 0;
    const float* v0 = record.m_values[0].get();
    const float* v1 = record.m_values[1].get();
    const float* v2 = record.m_values[2].get();
    const float* v3 = record.m_values[3].get();
    const float* p0 = record.m_peaks[0].get();
    const float* p1 = record.m_peaks[1].get();
    auto y = [H] (float pixels) { return GraphPixel::truncated (H - pixels); };

    // skip moves one column's points one pixel left; it is set and used up within the same column.
    int skip = 0;
    for (int i = 0; i < m_frame.columns; ++i)
    {
        const int x = i + left;
        const float l = v0[i], r = v1[i];
        // Peak holds are updated for both channels in every column, whatever the mode.
        updatePeakHold (l, 0, i, now, dispIndex);
        updatePeakHold (r, 1, i, now, dispIndex);

        if (! m_frame.twoCurves)
        {
            const float v = combine (mode, l, r), pk = combine (mode, p0[i], p1[i]);
            if (referenceShown)
                record.m_curvePoints[2][i] = { x, y (ref0.pixelOf (combine (mode, v2[i], v3[i]) * g0)) };

            // The last column has no next one: never a band edge.
            if (filled && m_frame.stepDrawing && i + 1 < n && v0[i] != v0[i + 1] && v1[i] != v1[i + 1])
                skip = 1;
            // Where both channels change value at the next column (a step edge of a filled curve),
            // this column moves onto the previous column's x, and the strip drawer drops it.
            record.m_curvePoints[0][i] = { x - skip, y (map.pixelOf (v)) };
            record.m_peakPoints[0][i] = { x - skip, y (map.pixelOf (pk)) };
            if (skip != 0)
                --skip;
            continue;
        }

        float a = l, b = p0[i], c = r, d = p1[i];
        // Modes 7 and 8 draw the half sum first and half the difference second; the level
        // difference is a magnitude, the peak difference keeps its sign.
        if (mode == 7 || mode == 8)
        {
            a = (l + r) * 0.5f;
            b = (p0[i] + p1[i]) * 0.5f;
            c = std::abs (l - r) * 0.5f;
            d = (p0[i] - p1[i]) * 0.5f;
        }
        record.m_curvePoints[0][i] = { x, y (map.pixelOf (a)) };
        record.m_peakPoints[0][i] = { x, y (map.pixelOf (b)) };
        record.m_curvePoints[1][i] = { x, y (map.pixelOf (c)) };
        record.m_peakPoints[1][i] = { x, y (map.pixelOf (d)) };
        if (referenceShown)
        {
            record.m_curvePoints[2][i] = { x, y (ref0.pixelOf (v2[i] * g0)) };
            record.m_curvePoints[3][i] = { x, y (ref1.pixelOf (v3[i] * g1)) };
        }
    }
}

void CCompositeGraph::drawOneCurve (GraphDisplayInfo& record, int dispIndex, int mode)
{
    // k -1 gives transparent black colours, so an unknown mode draws nothing visible.
    const int k = colourIndexOf (mode);
    const float alpha = m_alphas[0].load();
    const bool filled = isFilled (dispIndex);
    const auto base = k < 0 ? juce::Colour() : record.m_colours[k].load().withAlpha (alpha);
    const auto curveColour = k < 0 ? juce::Colour() : (filled ? record.m_outlineColours[k] : record.m_colours[k]).load().withAlpha (alpha);
    const auto peakColour = k < 0 ? juce::Colour() : record.m_peakColours[k].load().withAlpha (alpha);
    setColour (base);

    const int m = m_frame.columns;
    const float H = m_frame.plotBottom, C = m_frame.plotSpan;
    const int plotBottom = GraphPixel::truncated (H);
    const auto* curve = record.m_curvePoints[0].get();
    const int colourMode = record.m_colourMode.load();

    // The fill needs an OpenGL component and at least one column.
    if (filled && m > 0 && m_oglComponent.get() != nullptr)
    {
        if (! isTexturedColourMode (colourMode))
        {
            // One strip over the columns; higher curves more opaque.
            applyGLState();
            TaOglGL::glBegin (juce::gl::GL_TRIANGLE_STRIP);
            int previousX = std::numeric_limits<int>::min();
            for (int i = 0; i < m; ++i)
            {
                const auto p = curve[i];
                const auto topColour = colourMode == 0 ? base : getFrequencyColour (i, colourMode);
                // The strip's bottom edge takes the top colour at half its alpha.
                const auto bottomColour = topColour.withAlpha ((juce::uint8) (topColour.getAlpha() >> 1));
                if (i > 0)
                {
                    if (p.x <= previousX)
                        continue;
                    if (p.x != previousX + 1)
                    {
                        // A gap in x gets two vertices at the plot bottom, so the strip crosses
                        // the gap with zero-height triangles.
                        setColour (bottomColour);
                        addVertex (juce::Point<int> { p.x, plotBottom });
                        addVertex (juce::Point<int> { p.x, plotBottom });
                    }
                }
                // t is the curve's height as a fraction of the span. The top alpha rises from the
                // bottom's alpha at t 0 to 255 at t 1, times the alpha setting: bottom alpha 64, t
                // 0.5 and alpha 1 give 159.
                const float t = C > 0.0f ? (H - (float) p.y) / C : 0.0f;
                const int a0 = bottomColour.getAlpha();
                const int topAlpha = GraphPixel::truncated ((float) GraphPixel::truncated ((1.0f - t) * (float) a0 + t * 255.0f) * alpha);
                setColour (topColour.withAlpha ((juce::uint8) juce::jlimit (0, 255, topAlpha)));
                addVertex (p);
                setColour (bottomColour);
                addVertex (juce::Point<int> { p.x, plotBottom });
                previousX = p.x;
            }
            TaOglGL::glEnd();
        }
        else
        {
            const float top = m_levelTop.load(), bottom = m_levelBottom.load();
            const float l0 = m_defaultLevelBottom.load(), l1 = m_defaultLevelTop.load();
            setColour (textureTint (colourMode, base));
            // Nothing textured is drawn when the default range is empty or the plot has no height.
            if (l1 > l0 && H > 0.0f)
                for (int i = 0; i < m; ++i)
                {
                    const auto p = curve[i];
                    // v is the curve's height in default-range units; each column draws a
                    // one-pixel slice from the curve to the plot bottom, sampling texture rows
                    // that end at (l1 - bottom) / (l1 - l0) and span v.
                    const float v = (H - (float) p.y) / H * (top - bottom) / (l1 - l0);
                    drawTextureSection (record, { p.x, juce::jmin (plotBottom, p.y), 1, std::abs (p.y - plotBottom) },
                                        { 0.0f, (l1 - bottom) / (l1 - l0) - v, 1.0f, v });
                }
        }
    }

    const bool runs = m_frame.stepDrawing;
    if (m_showPeaks.load())
        drawPointRow (record.m_peakPoints[0].get(), peakColour, m, runs);
    // A filled band-mode curve hides its outline unless curves-over-fill is set.
    if (! filled || ! isBandMode() || m_curvesOverFill.load())
        drawPointRow (curve, curveColour, m, runs);
    if (m_referenceShown.load())
        drawPolyline (record.m_curvePoints[2].get(), record.m_referenceColours[0].load(), m);
}

void CCompositeGraph::drawTwoCurves (GraphDisplayInfo& record, int dispIndex)
{
    const int m = m_frame.columns;
    const bool filled = isFilled (dispIndex);
    const bool runs = m_frame.stepDrawing;

    if (m_showPeaks.load())
    {
        // drawPointCurve inverts the flag back, so peaks draw as runs exactly when drawing in
        // steps.
        drawPointCurve (record.m_peakPoints[0].get(), record.m_peakColours[0].load(), m, ! runs);
        drawPointCurve (record.m_peakPoints[1].get(), record.m_peakColours[1].load(), m, ! runs);
    }

    if (filled)
    {
        const auto fill = m_backgroundColour.load();
        const int plotBottom = GraphPixel::truncated (m_frame.plotBottom);
        for (int i = 0; i < m; ++i)
        {
            // Each column's gradient starts at the higher curve (the smaller y) and fades to alpha
            // 0x40 at the plot bottom.
            const int y = juce::jmin (record.m_curvePoints[0][i].y, record.m_curvePoints[1][i].y);
            drawGradientLine ({ i, y }, fill, { i + 1, plotBottom }, fill.withAlpha ((juce::uint8) 0x40));
        }
    }

    for (int k = 0; k < 2; ++k)
        drawPolyline (record.m_curvePoints[k].get(), (filled ? record.m_outlineColours[k] : record.m_colours[k]).load(), m);

    if (m_referenceShown.load())
        for (int k = 0; k < 2; ++k)
            drawPolyline (record.m_curvePoints[2 + k].get(), record.m_referenceColours[k].load(), m);
}

//==============================================================================
void CCompositeGraph::updateReadout (const juce::MouseEvent& e, float frequency)
{
    const int h = getHeight() - (m_useMargins.load() ? m_bottomMargin.load() : 0);
    const float top = m_levelTop.load(), bottom = m_levelBottom.load();
    const float level = readoutLevel (e.y, h, top, bottom);
    // The text is cleared for a non-finite frequency, a frequency below the minimum, a plot
    // without height, or a level under the bottom.
    if (! std::isfinite (frequency) || frequency < m_freqMin.load() || h <= 0 || level < bottom)
    {
        setHoverText ({});
        return;
    }

    char text[maxHoverTextLength + 1];
    std::snprintf (text, sizeof (text), "%s, %.1fdB", frequencyText (frequency).toRawUTF8(), (double) level);
    setHoverText (text);
}

void CCompositeGraph::handleClick (const juce::MouseEvent& e, float frequency)
{
    if (getHeight() < 1)
        return;
    const float level = clickLevel (e.y, getHeight(), m_levelTop.load(), m_levelBottom.load());
    // Levels map -100 dB to 0 and 0 dB to 1; frequencies map 20 Hz to 0 and 22 kHz to 1, so 1 kHz
    // gives about 0.0446.
    const float normalised = (level + 100.0f) / 100.0f;
    setBoundParameter (m_markerParams[1].load(), (frequency - 20.0f) / 21980.0f);
    setBoundParameter (m_markerParams[2].load(), normalised);
    setBoundParameter (m_markerParams[3].load(), normalised);
    // Parameter 0 is set to 1 only after the position parameters.
    setBoundParameter (m_markerParams[0].load(), 1.0f);
}
