#pragma once

#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraph.h"
#include "ta_juce_helpers/analysis/graphs/GraphLevelMap.h"

/** A magnitude graph of two channels (record 0, source 0 delivering both) over a level axis
    from the bottom up, one way out of nine display modes (m_displayMode):
    0 the first channel, 1 the second, 3 the louder, 4 and 6 their mean (one curve each, with
    a fill and peak hold); 2 and 5 both channels, 7 and 8 mid and side (two curves). Any other
    mode draws the first channel with transparent colours.

    A frame fetches the record (fetchLiveAndReference), computes its point rows for every
    column below half the sample rate (computeColumns: curve rows 0 and 1, peak-point rows 0
    and 1, the reference in curve rows 2 and 3), then draws fills, peaks, curves and the
    reference from those rows. Without a source in slot 0 it fills its area with translucent
    orange; with m_curvesEnabled off it draws nothing.

    The mouse readout is "<frequency>, <level>dB"; a right-button click sets the marker
    parameters (m_markerParams: switch, frequency, level A, level B) to the clicked point.

    Threads: as CFreqGraph (frames on the render thread under m_lock; the mouse on the message
    thread; m_displayMode a relaxed atomic the owner may set at any time).
*/
class CCompositeGraph : public CFreqSpectrumGraph
{
public:
    explicit CCompositeGraph (const juce::String& componentName = {});
    ~CCompositeGraph() override;

    juce::String getTypeName() override     { return "CCompositeGraph"; }

    /** drawCurve (0), drawOverlay at (0, 0), the readout. */
    void drawContent() override;
    void drawCurve (int dispIndex) override;
    /** Background, frequency grid, and (when m_showLevelGrid) the level lines of one pane. */
    void drawBackground() override;
    /** "%s, %.1fdB" with the frequency text and the level under the pointer; empty below the
        visible range or the bottom level. */
    void updateReadout (const juce::MouseEvent& e, float frequency) override;
    /** The marker at the clicked frequency and level. */
    void handleClick (const juce::MouseEvent& e, float frequency) override;

    /** Frequency labels, the level strip's background, level labels. */
    virtual void drawOverlay (juce::Point<int> origin);
    /** Nothing (reserved). */
    virtual void extraHook() {}

    /** count points as a polyline or as horizontal runs; -1 is record 0's point count less the
        left margin when margins are used. */
    void drawPointCurve (const juce::Point<int>* points, juce::Colour colour, int count, bool asPolyline);

    //==============================================================================
    /** What one frame computed, for the drawing that follows (and tests). */
    struct Frame
    {
        int columns = 0;                // m: the columns below half the sample rate
        float plotBottom = 0.0f;        // H
        float plotSpan = 0.0f;          // C
        bool stepDrawing = false;
        bool twoCurves = false;
    };

    /** The columns of a plot of n columns over freqMin .. freqMax below half the sample rate:
        trunc (ln (sampleRate / 2 / freqMin) * n / ln (freqMax / freqMin)), 0 .. n. */
    static int columnsBelowHalfRate (float sampleRate, float freqMin, float freqMax, int n) noexcept;
    /** The readout's level at y of a plot h pixels high (top - (y + 3) / h * (top - bottom)). */
    static float readoutLevel (int y, int h, float top, float bottom) noexcept;
    /** The marker's level at y of a graph height pixels high (top - y / height * (top - bottom)). */
    static float clickLevel (int y, int height, float top, float bottom) noexcept;

    /** The last frame's values (render thread, or under m_lock). */
    Frame m_frame;
    TaRelaxed<int> m_displayMode { 0 };

protected:
    /** Steps 1 to 10 of a frame: peak holds and point rows of record r. */
    void computeColumns (GraphDisplayInfo& record, int dispIndex, int n);
    void drawOneCurve (GraphDisplayInfo& record, int dispIndex, int mode);
    void drawTwoCurves (GraphDisplayInfo& record, int dispIndex);

private:
    JUCE_DECLARE_NON_COPYABLE (CCompositeGraph)
};
