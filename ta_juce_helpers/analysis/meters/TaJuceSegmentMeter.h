#pragma once

#include "ta_juce_helpers/analysis/base/PeakHold.h"
#include "ta_juce_helpers/analysis/base/TaJuceFrameKey.h"
#include "ta_juce_helpers/analysis/base/TaJuceMeterBands.h"
#include "ta_juce_helpers/analysis/meters/TaJuceMeterSegment.h"
#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/opengl/TaJuceDrawnContent.h"
#include "ta_juce_helpers/opengl/TaJuceDynamicDisplay.h"

#include <cstdint>

/** Base of the segment meters: an LED-like bar of segments that shows the level of a level
    observer (its getLevelDb), with two peak holds drawn as marker segments, a table of colour
    bands and alphas for lit, partly lit and unlit segments. The grid meter and the fitted
    meter place the segments; this class holds what they share.

    Levels are in the observer's units (dB for level observers). The range runs from m_bottom
    up to m_top in segments of m_step; orientation 0 grows to the right, 1 upward.

    A meter draws nothing unless its range can be drawn (hasDrawableRange: finite values,
    m_step > 0, m_top > m_bottom, orientation 0 or 1, at most maxSegments segments): a step of
    0 would never end a segment walk on the render thread.

    Frames: the meter is polled (setPolledForContent). A frame keeps what it drew as a key (the
    segments with their colours, in order); it asks for the next frame while its picture
    changes from frame to frame and time alone may still move it (a level falling fast, a
    peak hold decaying), and for nothing once a frame drew what the last one did or nothing
    that moves by itself. The editors' polls then ask hasNewContent. When the observer's
    content generation moved on, or the last frame showed a level above the floor or a
    decaying peak hold above it, it walks the segments a frame would draw now without taking
    anything (the observer's peekLevelDb, copies of the peak holds, the blink phases) and
    finds new data, a level that falls or a hold that decays by a segment. Otherwise it only
    reads the clock: what the last frame showed changes at a time it noted (a held peak's end,
    the next flip of a marker or alert that blinks), and the frame then is asked for without
    a walk. A meter at rest is not walked at all.

    Threads: the creator sets the scalar members at any time (relaxed atomics); the bands, the
    marker colour and the peak holds change through their setters, under the meter's lock,
    which a paint holds while it draws (a meter is painted through paintOgl on the render thread
    or paint on the message thread; the polls walk under it on the message thread). The observer
    is read without a lock.
*/
class TaJuceSegmentMeter : public TaJuceControl,
                           public TaJuceDynamicDisplay
{
public:
    enum Orientation { horizontal = 0, vertical = 1 };

    /** More segments than this are not drawn (a range of so many is not a meter). */
    static constexpr int maxSegments = 8192;

    explicit TaJuceSegmentMeter (const juce::String& componentName = {});
    ~TaJuceSegmentMeter() override;

    //==============================================================================
    /** A click on the meter (grid meters with m_clicksEnabled): resets the peak holds. */
    virtual void meterClicked();
    /** The lowest and highest value of a scale drawn beside the meter. */
    virtual float getScaleMinimum();
    virtual float getScaleMaximum();
    /** The lowest level the bar shows. */
    virtual float getDisplayedMinimum();
    /** Offers the observer's level to both peak holds (offerLevel; nothing without a level
        observer). */
    virtual void updatePeakHolds();
    /** Places the segments for the current size and range. */
    virtual void updateLayout() = 0;

    /** Both holds start afresh (PeakHold::reset). */
    void resetPeakHolds();

    /** True when the observer changed since the last frame, or when a frame would now draw
        other segments than the last frame drew (see the class comment). Message thread. */
    bool hasNewContent() override;

    int getPixelOrigin() const noexcept             { return m_pixelOrigin; }
    float getPixelsPerUnit() const noexcept         { return m_pixelsPerUnit; }

    /** Whether the range, step and orientation can be drawn (see the class comment). */
    bool hasDrawableRange() const noexcept;

    /** The same test of given values: a walk checks the values it read once, since the creator
        may change the members between a check and the reads. */
    static bool isDrawableRange (float top, float bottom, float step, int orientation) noexcept;

    //==============================================================================
    // Settings taken under the meter's lock.
    void setBands (const TaJuceMeterBands& bands);
    TaJuceMeterBands getBands() const;
    /** Transparent black: the band colour at the marker's level. */
    void setPeakMarkerColour (juce::Colour colour);
    juce::Colour getPeakMarkerColour() const;
    /** Decay rate (units per second), direction (+1 keeps maxima) and hold time (-1 holds until
        the next peak or reset) of the first (0) or second (1) peak hold. */
    void setPeakHoldBehaviour (int which, float decayRate, float direction, float holdSeconds);
    /** The current value of the first (0) or second (1) peak hold, after hold and decay. */
    float getPeakHoldValue (int which);

    //==============================================================================
    TaRelaxed<bool> m_showPeakMarker { false };
    TaRelaxed<bool> m_showSecondPeakMarker { false };
    TaRelaxed<std::uint8_t> m_startMarginMode { 0 };      // 1: no start margin; anything else: 10 units
    TaRelaxed<bool> m_blinkOverRangePeak { false };
    TaRelaxed<std::uint8_t> m_litAlpha { 255 };
    TaRelaxed<std::uint8_t> m_partLitAlpha { 0 };         // 0: not used
    TaRelaxed<std::uint8_t> m_unlitAlpha { 40 };
    TaRelaxed<bool> m_fillsFromTop { false };
    TaRelaxed<float> m_top { 0.0f };
    TaRelaxed<float> m_bottom { -60.0f };
    TaRelaxed<float> m_step { 6.0f };
    TaRelaxed<int> m_orientation { vertical };
    TaRelaxed<int> m_segmentGap { 1 };

protected:
    /** A walk's result: its key (every segment's levels and colour, in order); whether time
        alone may move the picture at any moment (a level above the floor, a shown peak hold
        above it that decays), and otherwise when it may change (a shown hold's end, the next
        flip of a blink that the picture shows), on the analysis clock. */
    struct Drawn
    {
        TaJuceFrameKey key;
        bool mayMove = false;
        juce::int64 wakeAtMs = 0;       // 0: never

        /** The picture may change at this time (the earliest such time is kept). */
        void wakeAt (juce::int64 ms) noexcept       { if (wakeAtMs == 0 || ms < wakeAtMs) wakeAtMs = ms; }
    };

    /** A walk's one look at the analysis clock: its time, the markers' blink phase then and
        the time of the blink's next flip. */
    struct WalkClock
    {
        juce::int64 nowMs;
        int blinkPhase;
        juce::int64 nextFlipMs;
    };

    /** What time may do to the picture of a walk, noted in its Drawn before it draws: a level
        above the floor moves it at any moment; a shown peak hold (first and second, null when
        not shown, at the values p1 and p2) above the floor that decays moves it too, and one
        held for a time changes it when the hold ends (the holds read the analysis clock).
        Returns the walk's clock, for the blinks it draws (a blinking marker or alert notes
        its next flip with Drawn::wakeAt). */
    static WalkClock noteMotion (Drawn& drawn, float level, float floor,
                                 const PeakHold* first, float p1, const PeakHold* second, float p2) noexcept;

    /** How a walk reads: a frame takes the observer's level and moves the peak holds; a look
        (the polls) peeks at the level and moves copies of the holds. */
    enum class Read { frame, look };

    /** The walk of a look (Read::look) at what a frame would draw now. Message thread. */
    virtual Drawn lookAtSegments (TaJuceObserverTimeDomainLevel& observer) = 0;

    /** After a frame's walk: what it drew, from which observer (the content generation read
        before the level); asks for the next frame when the picture differs from the last
        frame's and may still move by itself. Render thread. */
    void frameDrawn (const TaJuceObserver* observer, juce::uint32 generation, const Drawn& drawn) noexcept;

    /** A look's level and holds: the observer's level peeked (nothing taken), and copies of
        the meter's holds offered it as a frame would offer the level it reads. Under the
        meter's lock. */
    float peekLevelAndHolds (TaJuceObserverTimeDomainLevel& observer, PeakHold& first, PeakHold& second);

    /** A paint offers the level it shows to a hold: the hold's decay up to now first, then the
        level (a hold that fell below the level since the last paint takes it again, however
        far apart the paints are). Under the meter's lock. */
    static void offerLevel (PeakHold& hold, float level) noexcept;

    /** The observer shown as a level observer, or null (none, or one of another kind). */
    static TaJuceObserverTimeDomainLevel* asLevelObserver (TaJuceObserver* observer) noexcept;
    /** The level observer's display level (its getLevelDb). */
    static float readLevel (TaJuceObserverTimeDomainLevel& observer);
    /** The colour with the alpha of a segment. */
    static juce::Colour withSegmentAlpha (juce::Colour colour, int alpha) noexcept;
    /** Blending fill of an integer rectangle in the software form; nothing when it is empty. */
    static void fillSoftware (juce::Graphics& g, const juce::Rectangle<int>& area, juce::Colour colour);
    /** Fill of an integer rectangle through the GL state cache; nothing when it is empty. */
    void fillOpenGL (const juce::Rectangle<int>& area, juce::Colour colour);

    // Layout outputs (written by updateLayout under the meter's lock, read anywhere).
    TaRelaxed<float> m_pixelsPerUnit { 0.0f };
    TaRelaxed<int> m_pixelOrigin { 0 };

    // Under m_meterLock.
    TaJuceMeterBands m_bands;
    juce::Colour m_peakMarkerColour;
    PeakHold m_peakHold;
    PeakHold m_secondPeakHold;
    juce::CriticalSection m_meterLock;

private:
    // What the last frame drew (written by frames, read by the polls).
    TaJuceDrawnContent m_drawn;
    std::atomic<bool> m_drawnMayMove { true };
    std::atomic<juce::int64> m_drawnWakeAtMs { 0 };

    JUCE_DECLARE_NON_COPYABLE (TaJuceSegmentMeter)
};
