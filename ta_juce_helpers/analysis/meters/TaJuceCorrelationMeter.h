#pragma once

#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/opengl/TaJuceDrawnContent.h"
#include "ta_juce_helpers/opengl/TaJuceDynamicDisplay.h"

/** A bar from the centre that shows the smoothed value of a correlation observer
    (TaJuceObserverTimeDomainCorrelation), -1 .. +1: on black, in an outline with a centre
    line, a bar of the value's zone colour runs right for positive values and left for negative
    ones, over the middle three fifths of the height; full length is (width - height / 5) / 2.

    Zones: 0 for values from 0.9999 up (and anything above 1), 1 from 0 up, 2 from -0.3 up, 3
    from -0.7 up, 4 below (NaN included).

    paintOgl draws on the render thread, paint the same into a juce::Graphics; both draw nothing
    without a correlation observer or with an empty size. A value that is not finite draws no
    bar. The colours are atomics that may be set any time (ask for a frame after setting them).

    Frames: the meter is polled (setPolledForContent). Its value changes only when the observer
    completes a window (its content generation moves on); hasNewContent then compares the bar
    a frame would draw with the one the last frame drew. A frame asks for no next one: the bar
    cannot move without a new window. */
class TaJuceCorrelationMeter : public TaJuceControl,
                               public TaJuceDynamicDisplay
{
public:
    static constexpr int numZones = 5;

    /** What a frame draws for a value, in the meter's own coordinates. */
    struct Geometry
    {
        juce::Rectangle<int> bounds;        // filled black, outlined in the outline colour
        juce::Rectangle<int> centreLine;    // one pixel wide, in the outline colour
        juce::Rectangle<int> bar;           // empty for a value of 0 or one that is not finite
        juce::Colour barColour;
    };

    explicit TaJuceCorrelationMeter (const juce::String& componentName = {});

    /** The zone (0 .. 4) of a value. */
    static int getZone (float value) noexcept;
    juce::Colour getZoneColour (float value) const noexcept;

    /** The geometry of a frame that shows this value at the current size; empty bounds when
        the meter has no area. */
    Geometry computeGeometry (float value) const;

    void paintOgl (juce::uint32 elapsedMs) override;
    void paint (juce::Graphics& g) override;
    /** True when the observer changed, or completed a window since the last frame and the bar
        would now be drawn otherwise. Message thread. */
    bool hasNewContent() override;
    juce::String getTypeName() override                 { return "TaJuceCorrelationMeter"; }

    TaRelaxed<juce::Colour> m_zoneColours[numZones] {
        juce::Colour (0xff00c000), juce::Colour (0xff80c000), juce::Colour (0xffc0c000),
        juce::Colour (0xffe08000), juce::Colour (0xffe00000) };
    TaRelaxed<juce::Colour> m_outlineColour { juce::Colour (0xff808080) };

private:
    /** The value shown: the correlation observer's smoothed value; false without one. */
    bool readValue (float& value) const;
    /** What a frame of this geometry draws, as one number. */
    static std::uint64_t keyOf (const Geometry& geometry) noexcept;

    TaJuceDrawnContent m_drawn;     // what the last frame drew (written by frames, read by the polls)
};
