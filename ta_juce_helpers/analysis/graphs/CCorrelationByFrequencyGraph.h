#pragma once

#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraph.h"

/** How well two channels agree in phase per pixel column: record 0's source 0 delivers complex
    spectra of two channels, fetchPhases turns them into one phase per channel and column
    (value rows 0 and 1), and each column's correlation value v = (1 - cos |phaseA - phaseB|) / 2
    is smoothed (value row 2, kept from frame to frame), its peak held (peak row 0) and drawn as
    a vertical bar from the centre line: +1 (in phase, v = 0) at the top, 0 (v = 0.5) at the
    centre, -1 (opposite phase, v = 1) at the bottom.

    The smoothing takes m_attackRate (rising) and m_releaseRate (falling) of the base as blend
    coefficients 0 .. 1 (0 follows at once, 1 never moves); this graph starts with 0.5 and 0.8.
    A frame computes the rows first (computeColumns: value row 2, peak row 0, curve rows 0
    and 1 the ends of each bar, peak-point row 0) and then draws from them. The correlation
    labels are computed as records (correlationLabels).

    A change of the frequency range resets every record first (smoothing and peaks start from
    zero). A captured reference is not shown: captureReference does nothing here (the rows it
    would fill hold the smoothed values).

    Threads and frames: as CFreqGraph; the smoothed values and their peaks count as moving while
    they step by more than 1e-4 a frame.
*/
class CCorrelationByFrequencyGraph : public CFreqSpectrumGraph
{
public:
    explicit CCorrelationByFrequencyGraph (const juce::String& componentName = {});
    ~CCorrelationByFrequencyGraph() override;

    juce::String getTypeName() override     { return "CCorrelationByFrequencyGraph"; }

    /** drawCurve (0), drawOverlay at (0, 0), the readout. */
    void drawContent() override;
    void drawCurve (int dispIndex) override;
    /** Background and frequency grid; no level grid. */
    void drawBackground() override;
    /** resetAllDispInfos, then the base's range change. */
    void setFrequencyRange (float low, float high) override;
    /** Nothing: the reference rows hold this graph's smoothed values. */
    void captureReference (bool clearLive) override;

    /** Frequency labels, the scale strip's background, the correlation labels. */
    virtual void drawOverlay (juce::Point<int> origin);

    /** (1 - cos |a - b|) / 2. */
    static float correlationValue (float phaseA, float phaseB) noexcept;

    struct Label
    {
        juce::Rectangle<int> area;
        juce::String text;
    };
    static constexpr int maxLabels = 5;
    /** The labels of a graph height pixels high: "0.0" at the centre, then pairs ("0.5" above
        and "-0.5" below, "1.0" and "-1.0") while they stay more than 8 px apart. Returns the
        count. */
    static int correlationLabels (int height, Label (&out)[maxLabels]);

private:
    void computeColumns (GraphDisplayInfo& record, int dispIndex);
    void drawBars (GraphDisplayInfo& record);
    bool isBandEdge (const GraphDisplayInfo& record, int x, bool stepDrawing) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (CCorrelationByFrequencyGraph)
};
