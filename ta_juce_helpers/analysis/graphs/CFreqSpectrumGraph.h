#pragma once

#include "ta_juce_helpers/analysis/graphs/CFreqGraph.h"
#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraphDisplayInfo.h"

/** The common base of the drawn frequency graphs (composite, stereo, correlation by
    frequency): a CFreqGraph whose records are GraphDisplayInfo (curve colours, filled), with a
    captured reference of the live values, the colour of a frequency for rainbow fills and
    bars, and the background of the level-scale strip. It draws nothing of its own.

    The base's own record array stays empty: every record operation of CFreqGraph works on this
    graph's m_graphDisplayInfos. The owner sets the reference calibration and attaches the
    observers (slot 0 the live source, slot 1 an optional live reference source).

    Threads: as CFreqGraph. captureReference and ensureNumDispInfos take the draw lock
    (m_lock), so an owner on the message thread may call them while frames draw;
    getFrequencyColour and drawScaleStripBackground belong to frames.
*/
class CFreqSpectrumGraph : public CFreqGraph
{
public:
    using GraphDisplayInfo = CFreqSpectrumGraphDisplayInfo;

    explicit CFreqSpectrumGraph (const juce::String& componentName = {});
    ~CFreqSpectrumGraph() override;

    juce::String getTypeName() override                     { return "CFreqSpectrumGraph"; }

    int getNumDispInfos() override;
    /** The record as a CFreqGraph::DispInfo (getGraphDisplayInfo). */
    DispInfo* getDispInfo (int index) override;
    /** Appends new GraphDisplayInfo records until there are count; never removes. */
    void ensureNumDispInfos (int count) override;

    /** Whether the record of the index is filled; false for an index without a record. */
    virtual bool isFilled (int index);
    /** Under m_lock, for every record and k = 0, 1: value row k is copied into value row
        k + 2 (the reference); with clearLive value row k and peak row k are then zeroed. Then
        the reference is shown and not live. */
    virtual void captureReference (bool clearLive);
    /** The record, or null for an index that is not below the count (negative ones too). */
    virtual GraphDisplayInfo* getGraphDisplayInfo (int index);

    /** The colour of pixel column `column` for a colour mode: mode 1 the palette (scale 6) at
        p = ln (f / 5) / ln (3999) of the column's frequency f on the base's axis (5 Hz gives 0,
        19995 Hz 1), mode 3 the same in twelve steps, modes 2, 4, 5 and 6 hot pink; any other
        mode hot pink, and the graph draws its pulsing frame as a marker (render thread). */
    juce::Colour getFrequencyColour (int column, int colourMode);

    /** The colour getFrequencyColour returns, for an axis from freqMin to freqMax over width
        pixels (a width below 1 counts as 1). Pure, any thread. */
    static juce::Colour frequencyColour (float freqMin, float freqMax, int width, int column, int colourMode) noexcept;
    /** Modes 1 to 6 are expected; any other is drawn with the pulsing frame. */
    static bool isKnownColourMode (int colourMode) noexcept     { return colourMode >= 1 && colourMode <= 6; }

    /** The level-scale strip's background while the mouse is over it (mode 2: grey 100) or
        drags it (mode 4: grey 150), at alpha 100 times m_alphas[2]: m_leftMargin wide over the
        full height, on the side of the level labels. */
    void drawScaleStripBackground();

    static const juce::Colour hotPink;

    //==============================================================================
    // What the drawn graphs (composite, stereo, correlation by frequency) share.

    /** Bars and fills of these colour modes come from the record's texture: every mode but
        0, 1 and 3. */
    static bool isTexturedColourMode (int colourMode) noexcept  { return colourMode != 0 && colourMode != 1 && colourMode != 3; }
    /** The tint of a textured bar or fill: the given colour in modes 5 and 6, else white at
        brightness 0.8. */
    static juce::Colour textureTint (int colourMode, juce::Colour colour) noexcept;
    /** Step drawing: band mode whose first band (set by the last fetch) is more than 5 px wide.
        Under m_lock. */
    bool isStepDrawing() const noexcept     { return m_bandRatio.load() != 0.0f && m_firstBandWidth > 5; }
    /** The points the drawn graphs draw per row: record 0's point count less m_leftMargin when
        m_useMargins (never below 0; 0 without record 0). */
    int drawnPointCount();
    /** The points of a row as a polyline, or as horizontal runs (step drawing). */
    void drawPointRow (const juce::Point<int>* points, juce::Colour colour, int count, bool asRuns);
    /** A section of the record's texture into dest, in the current GL colour (nothing while the
        texture holds no GL texture). */
    void drawTextureSection (GraphDisplayInfo& record, const juce::Rectangle<int>& dest, const juce::Rectangle<float>& section);
    /** One frame's fetch of a record: its live source (slot 0) into value rows 0 and 1 with
        ballistics and, while a live reference is shown and slot 1 holds a source, that source
        into the reference rows 2 and 3 (without ballistics, holding past the end). */
    void fetchLiveAndReference (int dispIndex);

    TaRelaxed<bool> m_referenceShown { false };
    TaRelaxed<float> m_referenceGain[2] { 1.0f, 1.0f };
    TaRelaxed<float> m_referenceScale[2] { 1.0f, 1.0f };
    TaRelaxed<float> m_referenceOffset[2] { 0.0f, 0.0f };
    TaRelaxed<bool> m_referenceLive { false };
    /** The plot's fill of the drawn graphs (drawPlotBackground keeps it as the display colour). */
    TaJuceAtomicColour m_backgroundColour { juce::Colour (0xff000000) };
    juce::OwnedArray<GraphDisplayInfo> m_graphDisplayInfos;

private:
    JUCE_DECLARE_NON_COPYABLE (CFreqSpectrumGraph)
};
