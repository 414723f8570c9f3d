#pragma once

#include "ta_juce_helpers/analysis/graphs/CFreqGraphDispInfo.h"
#include "ta_juce_helpers/analysis/graphs/FreqBandEdges.h"
#include "ta_juce_helpers/analysis/graphs/FreqGraphAxis.h"
#include "ta_juce_helpers/analysis/graphs/FrequencyGrid.h"
#include "ta_juce_helpers/analysis/graphs/FrequencyLabels.h"
#include "ta_juce_helpers/analysis/graphs/LevelGrid.h"
#include "ta_juce_helpers/analysis/graphs/SpectrumColumnFetch.h"
#include "ta_juce_helpers/analysis/graphs/TaComponentFadeEffect.h"
#include "ta_juce_helpers/controls/TaJuceAtomicColour.h"
#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/opengl/TaJuceDynamicDisplay.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontUser.h"

#include <vector>

/** The base of the framework's frequency displays: an OpenGL-drawn control with frequency
    from left to right on a logarithmic axis and level (dB) from bottom to top.

    It holds what its derived graphs share: the axis ranges with their limits and defaults
    (optionally bound to processor parameters), display records (DispInfo) of up to eight
    observers each with their per-column values and held peaks, the fetches that turn an
    observer's spectrum into one value per pixel column or band (with ballistics, averaging or
    smoothing) and peak hold, the drawing helpers for the background, the frequency and level
    grids, their labels and the mouse readout, and the mouse on two axis strips: dragging the
    frequency strip (the 10 pixels below y = height - m_bottomMargin) or the level strip zooms
    and pans, ctrl-click restores the defaults, the right button calls handleClick, a press
    elsewhere plotClicked (which clears every record).

    The base draws no curve: drawBackground, drawContent and drawCurve are the derived graphs'.
    A frame (paintOgl) draws nothing while the component is smaller than one pixel or the
    frequency range is not 0 < m_freqMin < m_freqMax; otherwise it holds m_lock and calls
    drawBackground, then drawContent. Geometry is computed into records before anything is
    drawn (m_gridLines, m_levelLines, the label states), so tests read the records.

    The owner sets the members below (all have neutral defaults: 20 Hz .. 20 kHz, -100 .. 0 dB,
    no bound parameters) and attaches observers with setDispInfoObserver.

    Threads and locks:
    - render thread: paintOgl and everything it calls (fetches, peak holds, drawing helpers)
      under m_lock, a recursive lock taken again by the locked operations;
    - message thread: mouse handlers, resized and the owner's setters. Operations that touch
      the records (setNumPoints, ensureNumDispInfos, setDispInfoObserver, resetAllDispInfos,
      setLegacyMode, clearPeakHolds, the range setters) take m_lock themselves, so records never
      change under a frame; parameters are set outside it.
    - the settings a frame reads are relaxed atomics; the readout text has a lock of its own.
    Lock order: the surface's render lock, then m_lock, then the font user's text lock; never a
    processor lock under m_lock. Fetches open their own read of each observer they read.

    Frames: the graph is polled (setPolledForContent). A frame keeps the content generations of
    the observers its records read (frozen copies in legacy mode), read before it fetches; the
    editors' polls ask for a frame once one of them moved on (hasNewContent). A frame whose
    values still moved (FreqGraphMotion: ballistics, averaging or smoothing following the last
    spectrum, falling peaks, label and strip fades) asks for the next frame; one that moved
    nothing asks for nothing, and a peak still held until a time gets its frame from the polls
    once that time has passed. The operations below that change what is drawn ask for a frame;
    an owner that changes one of the members directly asks itself (requestFrame, or repaint).
*/
class CFreqGraph : public TaJuceControl,
                   public TaJuceDynamicDisplay,
                   public TaJuceOglFontUser,
                   public TaComponentFadeEffect
{
public:
    using DispInfo = CFreqGraphDispInfo;
    using ObserverPtr = CFreqGraphDispInfo::ObserverPtr;

    static constexpr int noParameter = TaJuceControl::PARAMETER_INDEX_NONE;
    static constexpr float limitAsDefault = -100000.0f;   // a default that stands for its limit
    static constexpr int maxGridLines = 1000;
    static constexpr int maxLevelLines = 100;
    static constexpr int maxHoverTextLength = 82;
    static constexpr int numAlphas = 7;
    static constexpr int noteScale = 4;

    explicit CFreqGraph (const juce::String& componentName = {});
    ~CFreqGraph() override;

    // Both juce::Component and the fade effect have a setSize: owners size the component.
    using juce::Component::setSize;

    //==============================================================================
    // Operations the derived graphs override or call, in slot order.

    /** Under m_lock, every record gets max (n, 1) points. */
    virtual void setNumPoints (int n);
    /** drawCurve (0). */
    virtual void drawContent();
    /** Nothing: the derived graphs fetch and draw one record here. */
    virtual void drawCurve (int dispIndex);
    /** Nothing (reserved). */
    virtual void reservedHook() {}
    /** Nothing: the derived graphs draw background and grids here. */
    virtual void drawBackground() {}
    /** On: every record that is not yet frozen takes frozen copies of its sources 0 and 1
        (what they show now), and fetches of those sources read the copies; off: live sources
        again (the copies stay until the next switch on). */
    virtual void setLegacyMode (bool on);
    /** Under m_lock, reset on every record. */
    virtual void resetAllDispInfos();
    /** True swallows a press before the axis handling. */
    virtual bool interceptPlotMouseDown (const juce::MouseEvent&)   { return false; }
    /** A press outside the axis strips: resetAllDispInfos. */
    virtual void plotClicked (const juce::MouseEvent&);
    virtual void plotDragged (const juce::MouseEvent&) {}
    /** Called at the end of every press and before each drag step. */
    virtual void pointerActivity() {}
    /** One drag step on the frequency strip (see FreqGraphZoom::dragFrequency). */
    virtual void dragFrequencyAxis (const juce::MouseEvent& e);
    /** One drag step on the level strip (see FreqGraphZoom::dragLevel). */
    virtual void dragLevelAxis (const juce::MouseEvent& e);
    /** False (reserved). */
    virtual bool reservedQuery()                                    { return false; }
    /** Limits and defaults of the frequency range; a default of limitAsDefault stands for the
        limit itself. */
    virtual void setFrequencyLimits (float min, float max, float defaultMin, float defaultMax);
    /** Nothing when both equal the current range. Otherwise the ends that m_zoomAnchor lets
        move (0: the low end, 2: the high end, else both) take the values, the bound frequency
        parameters follow, peak rows 0 and 1 are cleared and, when averaging, every record
        starts its average afresh. */
    virtual void setFrequencyRange (float min, float max);
    /** As setFrequencyLimits, for levels (bottom, top). */
    virtual void setLevelLimits (float min, float max, float defaultBottom, float defaultTop);
    /** Nothing when both equal the current range; else stores them, sets the bound level
        parameters when notify, and clears peak rows 0 and 1. */
    virtual void setLevelRange (float bottom, float top, bool notify);
    /** setLevelRange with the defaults, notifying. */
    virtual void resetLevelRange();

    /** Fetches the spectrum of observer `source` of record dispIndex into the record's value
        rows (row c = channel c): per column or per band, with dB-per-second ballistics
        (m_attackRate, m_releaseRate, by the analysis clock since the observer's last read) or a
        running average (m_averaging); without ballistics (and from a frozen copy) any change up
        to 60 dB is followed at once. Columns beyond the usable bins get 0, or the last value
        when holdPastEnd. The visible range, or the limits when useLimits. Marks the observer's
        front consumed. Nothing for a missing record or source, an observer without bins, or
        an unusable range. */
    virtual void fetchMagnitudes (int source, int dispIndex, bool ballistics, bool holdPastEnd, bool ignored,
                                  bool useLimits);
    /** Phase angles of the observer's complex copies (see SpectrumColumnFetch::phasesPerColumn);
        nothing while the record reads frozen copies, or when the observer keeps no complex
        copies. Marks the front consumed for phases. */
    virtual void fetchPhases (int source, int dispIndex, bool ignored, bool useLimits);
    /** As fetchMagnitudes with one-pole smoothing by m_attackCoefficient (rising) and
        m_releaseCoefficient (falling) when smoothing, else none; no clock. */
    virtual void fetchSmoothedMagnitudes (int source, int dispIndex, bool smoothing, bool holdPastEnd,
                                          bool ignored, bool useLimits);
    /** The readout becomes frequencyText (frequency). */
    virtual void updateReadout (const juce::MouseEvent& e, float frequency);
    /** Nothing: a right-button press at the nearest note's frequency (note scale). */
    virtual void handleClick (const juce::MouseEvent&, float) {}
    virtual int getNumDispInfos();
    /** The record, or null for an index that is not below the count (negative ones too). */
    virtual DispInfo* getDispInfo (int index);
    /** Appends new records (of one point) until there are n; never removes. Under m_lock. */
    virtual void ensureNumDispInfos (int n);

    //==============================================================================
    // Peak hold and fetch helpers.

    /** Peak hold of curve k, column j of a record at time now: a held peak starts to fall when
        its hold is over, each later call dividing it by the elapsed milliseconds to the power
        m_peakDecay; a value at or above the peak replaces it and is held m_peakHoldMs. Nothing
        for a curve, column or record that does not exist. */
    void updatePeakHold (float value, int curve, int column, const juce::Time& now, int dispIndex);
    /** Under m_lock, the peak and peak-time rows of a curve become 0 in every record. */
    void clearPeakHolds (int curve);
    /** The owner editor's processor's sample rate, 44100 while that is 0, 1 without an owner
        editor or processor. */
    float getSampleRate() const;
    bool isBandMode() const noexcept                        { return m_bandRatio.load() != 0.0f; }

    /** Attaches an observer to a record's source slot 0..7 under m_lock (null empties it). */
    void setDispInfoObserver (int dispIndex, int slot, ObserverPtr observer);

    //==============================================================================
    // Drawing helpers (render thread, inside paintOgl).

    /** When m_showBackground: the display colour becomes colour, the component is filled with
        it and the part above half the sample rate again with colour.brighter (0.5) at alpha 0.2. */
    void drawPlotBackground (const juce::Colour& colour);
    /** Fills m_gridLines (FrequencyGrid) and draws each line one pixel wide over the full
        height in m_gridColour at alpha m_alphas[3]; lines outside the component are recorded but
        not drawn. */
    void drawFrequencyGrid();
    /** Fixed decade labels, or the grid's labels (FrequencyLabels) with the strip highlight,
        in the 10 px font below y = height - m_bottomMargin. */
    void drawFrequencyLabels();
    /** Fills m_levelLines (LevelGrid) for one pane or the upper of two; draws nothing. */
    void computeLevelGrid (int panes);
    /** The level lines' labels in the 10 px font (also mirrored into the lower half). */
    void drawLevelLabels (bool mirrored);
    /** The readout text near the top, away from the level labels (nothing for label sides
        other than 0 and 1, or an empty readout). */
    void drawHoverReadout();

    /** In the note scale the name of the nearest piano key (empty below key 1 and above key
        300), else the frequency as "%.0fHz". A new string on every call: graphs share no
        buffer. Any thread. */
    juce::String frequencyText (float frequency) const;
    /** In the note scale the frequency of the nearest key, else the frequency. */
    float nearestNoteFrequency (float frequency) const;
    /** FreqGraphNotes::noteName: at most size bytes into out; true for the note C. */
    static bool noteName (char* out, size_t size, int key) noexcept;

    //==============================================================================
    /** Nothing for index 9999 or without an owner processor; otherwise the value clamped to
        0..1 is set through the processor's central setter, unless the parameter already holds
        exactly that value. Message thread, never under m_lock. */
    void setBoundParameter (int index, float value);
    /** All seven opacities take the value. */
    void setAllOpacities (float alpha);
    /** Stores the zoom anchor, only while m_zoomAnchorsEnabled. */
    void setZoomAnchor (int anchor);
    void setMouseMode (int mode)                            { m_mouseMode = mode; }

    /** The readout text (at most maxHoverTextLength characters; empty: no readout). Any thread. */
    void setHoverText (const juce::String& text);
    juce::String getHoverText() const;

    /** The plot's axis: from m_leftMargin (when m_useMargins) over the rest of the width. */
    FreqGraphLogAxis getPlotAxis() const;
    /** The axis over the whole width, as the mouse's axis drags and the right button use it. */
    FreqGraphLogAxis getComponentAxis() const;

    /** Copies of the last frame's grid records, under m_lock (for other threads). */
    std::vector<FrequencyGridLine> getFrequencyGridLines();
    std::vector<LevelGridLine> getLevelGridLines();

    //==============================================================================
    // TaOglChildComponent, juce::Component
    /** Under m_lock (a frame that holds it answers false: what comes after its start is found
        by the next poll): true when an observer's content generation (or an observer) changed
        since the last frame, or the end of a peak's hold that frame noted has passed. */
    bool hasNewContent() override;
    void paintOgl (juce::uint32 elapsedMs) override;
    void paint (juce::Graphics&) override {}
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** setNumPoints (width), the fade effect's size, and every opacity the fade. */
    void resized() override;

    //==============================================================================
    TaRelaxed<float> m_fixedSmoothing { 0.0f };
    TaRelaxed<bool> m_useFixedSmoothing { false };
    TaRelaxed<int> m_levelTopParam { noParameter };
    TaRelaxed<int> m_levelBottomParam { noParameter };
    TaRelaxed<int> m_freqMaxParam { noParameter };
    TaRelaxed<int> m_freqMinParam { noParameter };
    TaRelaxed<int> m_markerParams[4] { noParameter, noParameter, noParameter, noParameter };
    TaRelaxed<float> m_freqLimitMin { 20.0f };
    TaRelaxed<float> m_freqLimitMax { 22000.0f };
    TaRelaxed<float> m_defaultFreqMin { 20.0f };
    TaRelaxed<float> m_defaultFreqMax { 20000.0f };
    TaRelaxed<float> m_freqMin { 20.0f };
    TaRelaxed<float> m_freqMax { 20000.0f };
    TaRelaxed<float> m_levelLimitMin { -100.0f };
    TaRelaxed<float> m_levelLimitMax { 0.0f };
    TaRelaxed<float> m_defaultLevelBottom { -100.0f };
    TaRelaxed<float> m_defaultLevelTop { 0.0f };
    TaRelaxed<float> m_levelTop { 0.0f };
    TaRelaxed<float> m_levelBottom { -100.0f };
    TaRelaxed<bool> m_useAlternateLevels { false };
    TaRelaxed<float> m_alternateLevelBottom { -100.0f };
    TaRelaxed<float> m_alternateLevelTop { 0.0f };
    TaRelaxed<float> m_attackRate { 1000.0f };          // dB per second
    TaRelaxed<float> m_releaseRate { 60.0f };           // dB per second
    TaRelaxed<float> m_bandRatio { 0.0f };              // 0 columns, -1 table bands, else geometric bands
    TaRelaxed<int> m_frequencyScale { 0 };              // 4 note scale; 5..8 band-edge tables
    TaRelaxed<bool> m_curvesOverFill { false };
    TaRelaxed<bool> m_curvesEnabled { true };
    TaRelaxed<bool> m_averaging { false };
    TaRelaxed<bool> m_showBackground { true };
    TaJuceAtomicColour m_gridColour { juce::Colour (0xff404040) };
    TaRelaxed<float> m_alphas[numAlphas] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    int m_lastMouseX = 0;                               // message thread
    int m_lastMouseY = 0;
    TaRelaxed<bool> m_fixedFrequencyLabels { false };
    TaRelaxed<float> m_attackCoefficient { 0.0f };
    TaRelaxed<float> m_releaseCoefficient { 0.9f };
    TaJuceAtomicColour m_labelColour { juce::Colour (0xffb4b4b4) };
    TaRelaxed<int> m_levelLabelSide { 0 };
    TaJuceAtomicColour m_axisStripColour { juce::Colour (0xffffffff) };
    TaRelaxed<bool> m_axesInteractive { true };
    TaRelaxed<bool> m_levelAxisInteractive { true };
    TaRelaxed<bool> m_showLevelGrid { true };
    float m_axisStripFade = 0.0f;                       // render thread
    TaRelaxed<int> m_peakHoldMs { 1000 };
    TaRelaxed<bool> m_showPeaks { false };
    TaRelaxed<float> m_peakDecay { 0.1f };
    TaRelaxed<int> m_bottomMargin { 12 };
    TaRelaxed<int> m_leftMargin { 35 };
    TaRelaxed<int> m_levelAxisHitWidth { 35 };
    TaRelaxed<bool> m_useMargins { false };
    TaRelaxed<int> m_mouseMode { 0 };                   // 0 none, 1/2 over the frequency/level strip, 3/4 dragging it
    TaRelaxed<int> m_zoomAnchor { 1 };                  // 0 low end, 1 both, 2 high end
    TaRelaxed<bool> m_zoomAnchorsEnabled { false };
    int m_numGridLines = 0;                             // frames (under m_lock)
    FrequencyGridLine m_gridLines[maxGridLines];
    int m_numLevelLines = 0;
    LevelGridLine m_levelLines[maxLevelLines];
    TaRelaxed<bool> m_showHoverReadout { true };
    int m_firstBandWidth = 0;                           // fetches (under m_lock)
    juce::CriticalSection m_lock;
    juce::OwnedArray<DispInfo> m_dispInfos;

protected:
    /** The owner surface's 10 px font becomes the font user's font (render thread). */
    void selectLabelFont();
    /** The edge zone of the frequency strip under x: 0 left quarter, 2 right quarter, else 1. */
    int edgeZoneAt (int x) const noexcept;
    bool isOverFrequencyStrip (int y) const noexcept;
    bool isOverLevelStrip (int x) const noexcept;

    /** The bands of band mode: the scale's table for a ratio of -1, else geometric bands of
        the ratio containing low (invalid for a scale without a table or a ratio not above 1). */
    FreqBandSequence bandsFor (float bandRatio, float low) const noexcept;

    /** The observer a fetch of a record's source reads: the frozen copy while the record is
        frozen (frozen is then true), else the source; null for a missing record or source. */
    ObserverPtr fetchSource (DispInfo* record, int source, bool& frozen) const;
    /** The columns of a record (after the left margin when margins are used) over the visible
        range, or the limits when useLimits. */
    SpectrumColumnLayout columnLayout (const DispInfo& record, int halfSize, float sampleRate, bool useLimits) const;
    /** As fetchMagnitudes, channel c going into value row firstRow + c (channels past the
        last row are left out): the drawn graphs fetch a live reference source into the
        reference rows 2 and 3, next to the live curves in rows 0 and 1. */
    void fetchMagnitudesIntoRows (int source, int dispIndex, int firstRow, bool ballistics, bool holdPastEnd, bool useLimits);

    /** What the frame being drawn found still moving (frames, under m_lock): the fetches and
        peak holds note into it, and so may a derived graph's own values. */
    FreqGraphMotion m_motion;

private:
    enum class FetchKind { ballistics, smoothing };
    void fetchMagnitudeRows (int source, int dispIndex, int firstRow, FetchKind kind, bool blendOn, bool holdPastEnd,
                             bool useLimits);

    /** The observers the records read and their content generations, as one number (under
        m_lock). */
    std::uint64_t contentStamp();

    FrequencyLabel m_labels[maxGridLines];              // frames' scratch
    std::uint64_t m_drawnStamp = 0;                     // under m_lock: the last frame's contentStamp
    juce::int64 m_wakeAtMs = 0;                         // under m_lock: the last frame's earliest end of a hold, or 0
    mutable juce::SpinLock m_hoverLock;
    juce::String m_hoverText;

    JUCE_DECLARE_NON_COPYABLE (CFreqGraph)
};
