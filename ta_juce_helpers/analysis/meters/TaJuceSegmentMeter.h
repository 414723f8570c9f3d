#pragma once

#include "ta_juce_helpers/analysis/base/PeakHold.h"
#include "ta_juce_helpers/analysis/base/TaJuceMeterBands.h"
#include "ta_juce_helpers/analysis/meters/TaJuceMeterSegment.h"
#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/core/TaAtomics.h"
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

    Threads: the creator sets the scalar members at any time (relaxed atomics); the bands, the
    marker colour and the peak holds change through their setters, under the meter's lock,
    which a paint holds while it draws (a meter is painted through paintOgl on the render thread
    or paint on the message thread). The observer is read without a lock.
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
    /** Offers the observer's level to both peak holds (nothing without a level observer). */
    virtual void updatePeakHolds();
    /** Places the segments for the current size and range. */
    virtual void updateLayout() = 0;

    /** Both holds start afresh (PeakHold::reset). */
    void resetPeakHolds();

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
    JUCE_DECLARE_NON_COPYABLE (TaJuceSegmentMeter)
};
