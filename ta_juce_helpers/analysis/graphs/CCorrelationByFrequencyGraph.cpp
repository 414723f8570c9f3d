/*
 * Computes and draws a per-column phase correlation graph. drawCurve holds m_lock for the whole
 * frame and fetches both channels' phases for record 0. computeColumns then turns each column into
 * a smoothed value in value row 2, updates its peak hold and fills the curve and peak-point rows.
 * drawBars and drawPointRow draw only from those rows. Smoothed values and peaks stay in the
 * record from frame to frame. Their movement is reported to m_motion so the frame loop can tell
 * whether anything still changes.
 */
#include "ta_juce_helpers/analysis/graphs/CCorrelationByFrequencyGraph.h"

#include "ta_juce_helpers/analysis/graphs/GraphPixel.h"
#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"

#include <cmath>

CCorrelationByFrequencyGraph::CCorrelationByFrequencyGraph (const juce::String& componentName)
    : juce::Component (componentName),
      CFreqSpectrumGraph (componentName)
{
    // These are blend coefficients, not times. Rising with 0.5 moves each frame halfway to the new
    // value. Falling with 0.8 keeps 80% of the old value, so a drop from 1 to 0 gives 0.8, then
    // 0.64, and so on.
    m_attackRate = 0.5f;
    m_releaseRate = 0.8f;
}

CCorrelationByFrequencyGraph::~CCorrelationByFrequencyGraph() = default;

float CCorrelationByFrequencyGraph::correlationValue (float phaseA, float phaseB) noexcept
{
    // The absolute difference is taken in double, then its cosine. A difference of 0 gives 0, pi/2
    // gives 0.5 and pi gives 1. Differences 2pi apart give the same value.
    const double d = std::abs ((double) phaseA - (double) phaseB);
    return (1.0f - std::cos ((float) d)) * 0.5f;
}

int CCorrelationByFrequencyGraph::correlationLabels (int height, Label (&out)[maxLabels])
{
    // f is the pixel distance from the centre to the outermost labels. For height 200, half is 100
    // and f = 99 - 4 = 95, so 0.5 lands 47 px and 1.0 lands 95 px from the centre.
    const int half = height / 2;
    const float f = (float) (height - 2) * 0.5f - 4.0f;
    int count = 0, last = 0;
    // There are three steps, e = 0, 0.5 and 1.0; the bound just above 1 lets the last one in.
    for (float e = 0.0f; e <= 1.01f; e += 0.5f)
    {
        const int g = GraphPixel::truncated (e * f);
        const auto text = juce::String (e, 1);
        // g < 1 gives one centred label. A pair is added only when it lies more than 8 px beyond
        // the last pair. On a 40 px graph f = 15, so 0.5 (g = 7) is dropped and 1.0 (g = 15) is
        // kept. Each label box is 8 px high and centred on its y by the -4.
        if (g < 1)
            out[count++] = { { 3, half - 4, 17, 8 }, text };
        else if (g > last + 8 && count + 2 <= maxLabels)
        {
            out[count++] = { { 3, half + g - 4, 17, 8 }, "-" + text };
            out[count++] = { { 3, half - g - 4, 17, 8 }, text };
            last = g;
        }
    }
    return count;
}

//==============================================================================
void CCorrelationByFrequencyGraph::setFrequencyRange (float low, float high)
{
    // The records are cleared first, so no column carries smoothing or peaks from its old
    // frequency into the new range.
    resetAllDispInfos();
    CFreqSpectrumGraph::setFrequencyRange (low, high);
}

void CCorrelationByFrequencyGraph::captureReference (bool) {}

void CCorrelationByFrequencyGraph::drawContent()
{
    drawCurve (0);
    drawOverlay ({ 0, 0 });
    drawHoverReadout();
}

void CCorrelationByFrequencyGraph::drawBackground()
{
    drawPlotBackground (m_backgroundColour.load());
    drawFrequencyGrid();
}

void CCorrelationByFrequencyGraph::drawOverlay (juce::Point<int>)
{
    drawFrequencyLabels();
    drawScaleStripBackground();

    // correlationLabels fills at most maxLabels entries and returns how many are valid; only those
    // are drawn.
    Label labels[maxLabels];
    const int count = correlationLabels (getHeight(), labels);
    selectLabelFont();
    const auto colour = m_labelColour.load().withAlpha (m_alphas[2].load());
    for (int i = 0; i < count; ++i)
        drawTextJustified (labels[i].area, labels[i].text, colour, 0, {});
}

//==============================================================================
bool CCorrelationByFrequencyGraph::isBandEdge (const GraphDisplayInfo& record, int x, bool stepDrawing) const noexcept
{
    // A column is a band edge when step drawing is on and its channel-A phase differs from the
    // next column's. The last column never counts, because it has no neighbour.
    return stepDrawing && x + 1 < record.m_numPoints && record.m_values[0][x] != record.m_values[0][x + 1];
}

void CCorrelationByFrequencyGraph::drawCurve (int dispIndex)
{
    // The lock is held for the whole frame, so the record's rows and point count cannot change
    // while they are read and drawn.
    const juce::ScopedLock lock (m_lock);
    auto* record = getGraphDisplayInfo (dispIndex);
    if (record == nullptr || record->m_observers[0] == nullptr)
        return;

    // A narrower graph draws fewer columns; the rows keep their allocation.
    if (record->m_numPoints > getWidth())
        record->m_numPoints = juce::jmax (0, getWidth());

    // This fills value rows 0 and 1 with the two channels' phases. It must come before
    // computeColumns, which reads them.
    fetchPhases (0, dispIndex, true, false);
    computeColumns (*record, dispIndex);

    const bool filled = isFilled (dispIndex);
    // Bars go first, so any curves drawn below lie on top of them.
    if (filled)
        drawBars (*record);

    // The curve and peak colours take the first opacity, and keep it.
    const auto alpha = m_alphas[0].load();
    // With bars, the outline colours draw the bar ends; without bars, the plain colours do. Row 0
    // is each bar's upper end and row 1 its lower end.
    auto& first = filled ? record->m_outlineColours[0] : record->m_colours[0];
    auto& second = filled ? record->m_outlineColours[1] : record->m_colours[1];
    for (auto* colour : { &first, &second, &record->m_peakColours[0], &record->m_peakColours[1] })
        *colour = colour->load().withAlpha (alpha);

    const int n = drawnPointCount();
    const bool runs = isStepDrawing();
    if (m_showPeaks.load())
        drawPointRow (record->m_peakPoints[0].get(), record->m_peakColours[0].load(), n, runs);
    // Curves are left out only when bars are filled, band mode is on and m_curvesOverFill is off.
    if (! filled || ! isBandMode() || m_curvesOverFill.load())
    {
        drawPointRow (record->m_curvePoints[0].get(), first.load(), n, runs);
        drawPointRow (record->m_curvePoints[1].get(), second.load(), n, runs);
    }
}

void CCorrelationByFrequencyGraph::computeColumns (GraphDisplayInfo& record, int dispIndex)
{
    // A step of a value 0 .. 1 that counts as moving: a fiftieth of a pixel of a 200 px graph.
    constexpr float valueStep = 1.0e-4f;

    // In legacy mode peakNow stays 0, so no peak time lies behind it and nothing decays. With c
    // set to 1 below, the smoothing is frozen as well.
    const bool legacy = record.m_legacyMode;
    const juce::int64 peakNow = legacy ? 0 : ta::analysisClockNow().toMilliseconds();
    // h2 maps 0 .. 1 to pixels. With height 202, h2 is 200, so s = 0.5 lands on y = 100, the
    // centre.
    const float h2 = (float) (getHeight() - 2), centre = h2 * 0.5f;
    const float attack = m_attackRate.load(), release = m_releaseRate.load();
    const float decay = m_peakDecay.load();
    const int holdMs = m_peakHoldMs.load();
    const bool stepDrawing = isStepDrawing(), filled = isFilled (dispIndex);
    float* smoothed = record.m_values[2].get();
    float* peaks = record.m_peaks[0].get();
    juce::int64* peakTimes = record.m_peakTimes[0].get();

    // skip lasts for one column only. A band-edge column's points go to x - 1, and the next column
    // is back at x.
    int skip = 0;
    for (int x = 0; x < record.m_numPoints; ++x)
    {
        const float v = correlationValue (record.m_values[0][x], record.m_values[1][x]);
        // Attack applies when the new value is above the smoothed one; release applies otherwise,
        // including when they are equal.
        float c = v > smoothed[x] ? attack : release;
        if (legacy)
            c = 1.0f;               // frozen
        const float before = smoothed[x], peakBefore = peaks[x];
        smoothed[x] = (1.0f - c) * v + c * smoothed[x];
        const float s = smoothed[x];

        // The peak time is the end of its hold. Past that time a peak falls linearly by decay *
        // 0.1 per millisecond, never below 0. With decay 0.01, a peak 100 ms past its hold drops
        // by 0.1. Its time is then set to now, so the next frame decays it only by the newly
        // elapsed time.
        if (peakNow > peakTimes[x])
        {
            peaks[x] = juce::jmax (0.0f, peaks[x] - (float) (peakNow - peakTimes[x]) * decay * 0.1f);
            peakTimes[x] = peakNow;
        }
        // A smoothed value at or above the peak takes the peak over and restarts its hold for
        // holdMs from now.
        if (s >= peaks[x])
        {
            peaks[x] = s;
            peakTimes[x] = peakNow + holdMs;
        }

        // Still moving: the smoothing or a falling peak; a peak above the value that is held
        // falls once its hold ends.
        m_motion.noteValue (before, s, valueStep);
        m_motion.noteValue (peakBefore, peaks[x], valueStep);
        // A peak still held above the value, with decay on, asks for a frame at the end of its
        // hold. Nothing else moves it until then.
        if (! legacy && peakTimes[x] > peakNow && peaks[x] > s + valueStep && decay > 0.0f)
            m_motion.noteHeldUntil (peakTimes[x]);

        if (filled && isBandEdge (record, x, stepDrawing))
            skip = 1;

        // For s = 0.2 on h2 = 200, y is 40, so curve row 0 gets 40 and row 1 gets 100. For s =
        // 0.7, y is 140, so the rows get 100 and 140.
        const int y = GraphPixel::truncated (h2 * s), mid = GraphPixel::truncated (centre);
        const int px = x - skip;
        record.m_curvePoints[0][x] = { px, juce::jmin (y, mid) };
        record.m_curvePoints[1][x] = { px, juce::jmax (y, mid) };
        record.m_peakPoints[0][x] = { px, GraphPixel::truncated (h2 * peaks[x]) };
        if (skip != 0)
            --skip;
    }
}

void CCorrelationByFrequencyGraph::drawBars (GraphDisplayInfo& record)
{
    const float h2 = (float) (getHeight() - 2), centre = h2 * 0.5f;
    // The height is at least 1, so the texture coordinates below never divide by zero.
    const float height = (float) juce::jmax (1, getHeight());
    const float alpha = m_alphas[0].load();
    const int colourMode = record.m_colourMode.load();
    const bool stepDrawing = isStepDrawing();
    const auto firstColour = record.m_colours[0].load(), secondColour = record.m_colours[1].load();
    const int mid = GraphPixel::truncated (centre);

    for (int x = 0; x < record.m_numPoints; ++x)
    {
        // Band-edge columns get no bar.
        if (isBandEdge (record, x, stepDrawing))
            continue;

        const float s = record.m_values[2][x];
        const float y = h2 * s;
        // Bars below the centre (s > 0.5) take the second colour.
        const auto barColour = s > 0.5f ? secondColour : firstColour;
        if (! isTexturedColourMode (colourMode))
        {
            const auto colour = colourMode == 0 ? barColour : getFrequencyColour (x, colourMode);
            const auto c1 = colour.withAlpha (alpha);
            // The centre end fades to half the alpha, so alpha 200 at the bar's tip becomes 100 at
            // the centre.
            const auto c2 = c1.withAlpha ((juce::uint8) (c1.getAlpha() >> 1));
            drawGradientLine ({ x, GraphPixel::truncated (y) }, c1, { x, mid }, c2);
            continue;
        }

        setColour (textureTint (colourMode, barColour));
        // The texture coordinates are the same span as the rectangle, divided by the graph height,
        // so the full graph height covers 0 .. 1.
        drawTextureSection (record, { x, juce::jmin (GraphPixel::truncated (y), mid), 1, std::abs (GraphPixel::truncated (y) - mid) },
                            { (float) x, juce::jmin (centre, y) / height, 0.0f, std::abs (y - centre) / height });
    }
}
