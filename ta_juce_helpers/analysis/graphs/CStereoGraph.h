#pragma once

#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraph.h"
#include "ta_juce_helpers/analysis/graphs/GraphLevelMap.h"

/** The balance of two channels (record 0, source 0 delivering both) per pixel column: the
    difference of their magnitudes drawn above the centre line where the first channel is the
    louder and below it where the second is, over a level axis mirrored about the centre line.

    A frame fetches the record (fetchLiveAndReference), computes the peak holds of the two
    sides and the point rows (computeColumns: curve rows 0 (up) and 1 (down), peak-point rows
    0 and 1, the reference in curve rows 2 and 3), then draws the bars, peaks, curves and the
    reference. With m_curvesEnabled off it fetches and draws nothing. Without a source in slot
    0 nothing at all.

    The mouse readout is "<frequency>, <level>dB L" above the centre line, "... R" from it
    down; a right-button click sets the marker parameters (switch, frequency, level A, level
    B) for the clicked half.

    resized sets m_halfPlotHeight and m_centreY before the base's resize: the graph needs one
    resize before its first frame. Threads: as CFreqGraph; the members are relaxed atomics.
*/
class CStereoGraph : public CFreqSpectrumGraph
{
public:
    explicit CStereoGraph (const juce::String& componentName = {});
    ~CStereoGraph() override;

    juce::String getTypeName() override     { return "CStereoGraph"; }

    /** drawCurve (0), then drawScaleOverlay, then the readout. */
    void drawContent() override;
    void drawCurve (int dispIndex) override;
    /** Background, frequency grid, the level lines of two panes, each also mirrored. */
    void drawBackground() override;
    /** "%s, %.1fdB %s": frequency text, level, "L" above the centre line, else "R". */
    void updateReadout (const juce::MouseEvent& e, float frequency) override;
    /** The marker at the clicked frequency, with the level of the clicked half. */
    void handleClick (const juce::MouseEvent& e, float frequency) override;
    void resized() override;

    /** The level strip's background, the frequency labels, the level labels mirrored. */
    void drawScaleOverlay();

    /** The readout's level at y of a graph height pixels high:
        top - (c - |y - c|) * (top - bottom) / height, c = height / 2. */
    static float readoutLevel (int y, int height, float top, float bottom) noexcept;
    /** The marker levels (A, B), normalised, of a click at y: from 0 dB at the outer edges to
        -50 dB at the centre line on the clicked side, -1000 dB on the other. */
    static std::pair<float, float> clickLevels (int y, int height) noexcept;

    TaRelaxed<bool> m_referenceDifference { false };
    TaRelaxed<float> m_halfPlotHeight { 0.0f };     // (height - 2) / 2 - 1
    TaRelaxed<float> m_centreY { 0.0f };            // height / 2

protected:
    void computeColumns (GraphDisplayInfo& record, int dispIndex, const GraphLevelMap& map);
    void drawBars (GraphDisplayInfo& record, const GraphLevelMap& map);
    /** A band edge of column x: step drawing on and both value rows change to column x + 1
        (never the last column). */
    bool isBandEdge (const GraphDisplayInfo& record, int x, bool stepDrawing) const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (CStereoGraph)
};
