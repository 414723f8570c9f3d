#pragma once

#include "ta_juce_helpers/analysis/meters/TaJuceSegmentMeter.h"

#include <vector>

/** The segment meter whose segments lie on multiples of the step, placed by a linear map from
    level to pixel: the top at the right (or upper) edge, the bottom at the left (or lower) one,
    the grid anchored at level 0 (a range of 3 .. -62 in steps of 6 gives the segments 3 .. 0,
    0 .. -6, ..., -60 .. -62).

    Lit from the bottom, segments from the bottom up to the level are lit (the topmost one with
    m_partLitAlpha when that is set) in the colour of the band at their top, the segment that
    holds the level in the level's band; lit from the top, segments from the top down to the
    level are lit, all in band 0's colour. Peak markers are segments at alpha 255; a marker of a
    peak beyond the range blinks white with m_blinkOverRangePeak. A segment's alpha carries
    over to the next segment unless a rule sets it, also after a marker.

    paintOgl draws on the render thread (a pulsing frame while no level observer is shown),
    paint draws the same segments into a juce::Graphics (nothing without an observer). The
    layout is computed at every paint. Frames and polls: as the segment meter's. */
class TaJuceGridMeter : public TaJuceSegmentMeter
{
public:
    explicit TaJuceGridMeter (const juce::String& componentName = {});

    /** m_pixelsPerUnit and m_pixelOrigin from the size and range (nothing for a range that
        cannot be drawn). */
    void updateLayout() override;

    /** The rectangle of the levels lower .. upper with the gap at the upper (horizontal) or
        lower (vertical) end; a segment whose length truncates to exactly the gap is one pixel
        long, one shorter than its gap is empty. */
    juce::Rectangle<int> getSegmentRect (float upper, float lower) const;
    void fillSegmentOgl (float upper, float lower, juce::Colour colour);
    void fillSegment (juce::Graphics& g, float upper, float lower, juce::Colour colour);

    void paintOgl (juce::uint32 elapsedMs) override;
    void paint (juce::Graphics& g) override;
    /** What TaJuceControl::mouseDown does, then meterClicked when m_clicksEnabled. */
    void mouseDown (const juce::MouseEvent& e) override;
    juce::String getTypeName() override                 { return "TaJuceGridMeter"; }

    /** The segments a paint would draw now (it runs the paint's steps: layout, peak holds,
        level), without drawing them; empty without a level observer. */
    std::vector<TaJuceMeterSegment> computeSegments();

    TaRelaxed<bool> m_clicksEnabled { true };

protected:
    Drawn lookAtSegments (TaJuceObserverTimeDomainLevel& observer) override;

private:
    /** The paint's steps after the observer was taken (a frame's, or a look's); fill (upper,
        lower, colour) per segment. Holds the meter's lock. */
    template <typename Fill>
    Drawn walkSegments (TaJuceObserverTimeDomainLevel& observer, Read read, Fill&& fill);
};
