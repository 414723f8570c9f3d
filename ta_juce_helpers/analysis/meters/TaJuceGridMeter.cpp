/*
 * Maps levels linearly onto the component and walks segment boundaries that fall on multiples of
 * the step. updateLayout sets pixels per unit and an origin from the size and range;
 * getSegmentRect turns a level pair into a rectangle through them. walkSegments locks the meter,
 * lays out and reads level and holds, advancing them for a frame or copying them for a look. It
 * then steps from one end of the range to the other, choosing alpha and colour per segment and
 * passing each to a fill callback. The OpenGL paint, software paint, computeSegments and
 * lookAtSegments supply different callbacks.
 */
#include "ta_juce_helpers/analysis/meters/TaJuceGridMeter.h"

#include "ta_juce_helpers/analysis/meters/TaJuceMeterBlink.h"

#include <algorithm>
#include <cmath>

TaJuceGridMeter::TaJuceGridMeter (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceSegmentMeter (componentName)
{
}

void TaJuceGridMeter::updateLayout()
{
    if (! hasDrawableRange())
        return;

    const juce::ScopedLock lock (m_meterLock);
    const float top = m_top, bottom = m_bottom;
    if (! isDrawableRange (top, bottom, m_step, m_orientation))
        return;

    if (m_orientation == horizontal)
    {
        // Horizontal: a level v sits at x = ppu * v + origin, so top lands near W and bottom at 0.
        const float ppu = (float) getWidth() / (top - bottom);
        m_pixelsPerUnit = ppu;
        m_pixelOrigin = getWidth() - (int) (ppu * top);
    }
    else if (m_orientation == vertical)
    {
        // Vertical: y = origin - ppu * v. For example, H 130 with range 3 .. -62 gives ppu 2 and
        // origin 6, so level 0 lies at y 6 and -62 at y 130.
        const float ppu = (float) getHeight() / (top - bottom);
        m_pixelsPerUnit = ppu;
        m_pixelOrigin = (int) (ppu * top);
    }
}

juce::Rectangle<int> TaJuceGridMeter::getSegmentRect (float upper, float lower) const
{
    const float ppu = m_pixelsPerUnit;
    const int origin = m_pixelOrigin;

    // The gap is taken from the segment's whole pixels; with ppu 2, a segment of 6 levels and gap
    // 1 is 11 px long.
    int length = (int) ((upper - lower) * ppu) - m_segmentGap;
    if (length == 0)
        length = 1;
    if (length < 0)
        return {};

    if (m_orientation == horizontal)
        return { (int) (ppu * lower) + origin, 0, length, getHeight() };
    if (m_orientation == vertical)
        return { 0, origin - (int) (ppu * upper), getWidth(), length };
    return {};
}

void TaJuceGridMeter::fillSegmentOgl (float upper, float lower, juce::Colour colour)
{
    fillOpenGL (getSegmentRect (upper, lower), colour);
}

void TaJuceGridMeter::fillSegment (juce::Graphics& g, float upper, float lower, juce::Colour colour)
{
    fillSoftware (g, getSegmentRect (upper, lower), colour);
}

//==============================================================================
template <typename Fill>
TaJuceSegmentMeter::Drawn TaJuceGridMeter::walkSegments (TaJuceObserverTimeDomainLevel& observer, Read read, Fill&& fillSegment)
{
    // Returns before locking when the range cannot be drawn; the values are checked again once
    // read under the lock.
    Drawn drawn;
    if (! hasDrawableRange())
        return drawn;

    const juce::ScopedLock lock (m_meterLock);
    updateLayout();

    PeakHold firstCopy, secondCopy;
    PeakHold& firstHold = read == Read::frame ? m_peakHold : firstCopy;
    // Only a frame updates the member holds; a look reads copies filled by peekLevelAndHolds.
    if (read == Read::frame)
        updatePeakHolds();

    const float top = m_top, bottom = m_bottom, step = m_step;
    if (! isDrawableRange (top, bottom, step, m_orientation))
        return drawn;
    const float level = read == Read::frame ? readLevel (observer) : peekLevelAndHolds (observer, firstCopy, secondCopy);
    auto& secondHold = read == Read::frame ? m_secondPeakHold : secondCopy;
    const float g = level < bottom ? bottom : std::min (top, level);
    const float margin = m_startMarginMode == 1 ? 0.0f : 10.0f;
    // K is the grid index just above top. Adding and removing it keeps the truncations below from
    // turning negative values towards zero.
    const int K = (int) (top / step) + 1;
    const float p1 = firstHold.getValue();
    const float p2 = secondHold.getValue();
    const int lit = m_litAlpha, partLit = m_partLitAlpha, unlit = m_unlitAlpha;
    const bool showPeak = m_showPeakMarker, showSecond = m_showSecondPeakMarker, blinks = m_blinkOverRangePeak;
    const auto white = juce::Colour (0xffffffff);

    // Below bottom - margin nothing drawn changes any more.
    const auto clock = noteMotion (drawn, level, bottom - 10.0f, showPeak ? &firstHold : nullptr, p1,
                                   showSecond ? &secondHold : nullptr, p2);
    const auto fill = [&] (float upper, float lower, juce::Colour colour)
    {
        drawn.key.add (upper);
        drawn.key.add (lower);
        drawn.key.add (colour.getARGB());
        fillSegment (upper, lower, colour);
    };

    // Lit from the top, no rule changes this colour from band 0's, apart from the blink setting
    // white.
    juce::Colour colour = m_bands.colours[0];
    int alpha = lit;

    if (m_fillsFromTop)
    {
        const auto clampPeak = [&] (float p) { return p < bottom + 0.0001f ? bottom + 0.0001f : std::min (top + margin, p); };
        const float p1c = clampPeak (p1), p2c = clampPeak (p2);
        float w = top, next;
        int segments = 0;

        do
        {
            // Steps down to the next lower multiple of the step. With top 3 and step 6, K is 1 and
            // w = 3 gives 0, then w = 0 gives -6; max stops the walk at bottom.
            next = std::max (bottom, (float) (K + (int) ((double) (w / step) - 1.00001 - (double) K)) * step);
            if (! (next < w) || ++segments > maxSegments + 2)
                break;

            // Segments whose midpoint lies above the level are lit; the rest are unlit.
            alpha = unlit;
            if ((next + w) * 0.5f > g)
                alpha = lit;
            if (showSecond && p2c >= next && w > p2c)
                alpha = 255;
            if (showPeak && p1c >= next && w > p1c)
            {
                alpha = 255;
                if (firstHold.getValue() < bottom && blinks)
                {
                    drawn.wakeAt (clock.nextFlipMs);
                    // Lit from the top, a peak below bottom blinks white in the second half of the
                    // blink phase, from 250 on.
                    if (clock.blinkPhase >= 250)
                        colour = white;
                }
            }

            fill (w, next, withSegmentAlpha (colour, alpha));
            w = next;
        }
        while (next > bottom);
    }
    else
    {
        const auto clampPeak = [&] (float p) { return p < bottom - margin ? bottom - margin : std::min (top - 0.0001f, p); };
        const float p1c = clampPeak (p1), p2c = clampPeak (p2);
        const auto markerColour = m_peakMarkerColour;
        float w = bottom, next;
        int segments = 0;

        do
        {
            // Steps up to the next multiple. With step 6 and K 1, w = -62 gives int(-11.33) = -11
            // and next -60, and w = 0 gives 6, which is cut to top 3.
            next = std::min (top, (float) (K + (int) (w / step + 0.0001f - (float) K)) * step);
            if (! (next > w) || ++segments > maxSegments + 2)
                break;

            colour = findThresholdBand (m_bands, next);
            const float mid = (next + w) * 0.5f;

            // Once a midpoint reaches the level the alpha stays unlit from then on. Before that, a
            // segment whose midpoint lies less than its length below the level gets
            // m_partLitAlpha.
            if (mid >= g)
                alpha = unlit;
            else if (partLit != 0 && (next - w) + mid >= g)
                alpha = partLit;

            if (alpha != unlit && g >= w && next > g)
                colour = findThresholdBand (m_bands, g);

            bool blink = false;
            if (showSecond && p2c >= w && next > p2c)
            {
                alpha = 255;
                colour = findThresholdBand (m_bands, p2c);
                // Either marker can start the blink, each when its own hold lies above top.
                blink = secondHold.getValue() > top;
            }
            if (showPeak && p1c >= w && next > p1c)
            {
                alpha = 255;
                colour = markerColour.getARGB() == 0 ? findThresholdBand (m_bands, p1c) : markerColour;
                blink = blink || firstHold.getValue() > top;
            }
            if (blink && blinks)
            {
                // The result asks to be drawn again when the blink next flips, whichever half it
                // is in.
                drawn.wakeAt (clock.nextFlipMs);
                if (clock.blinkPhase < 250)
                    colour = white;
            }

            fill (next, w, withSegmentAlpha (colour, alpha));
            w = next;
        }
        while (top > next);
    }
    return drawn;
}

void TaJuceGridMeter::paintOgl (juce::uint32)
{
    auto observer = getObserver();
    auto* level = asLevelObserver (observer.get());

    if (level == nullptr)
    {
        // With no level observer the frame is reported with generation 0 and a pulsing frame is
        // drawn instead.
        frameDrawn (observer.get(), 0, {});
        drawPulsingFrame();
        return;
    }

    // The generation first: whatever comes after it is found by the next poll.
    const auto generation = level->getContentGeneration();
    const auto drawn = walkSegments (*level, Read::frame, [this] (float upper, float lower, juce::Colour colour)
    {
        fillSegmentOgl (upper, lower, colour);
    });
    frameDrawn (level, generation, drawn);
}

TaJuceSegmentMeter::Drawn TaJuceGridMeter::lookAtSegments (TaJuceObserverTimeDomainLevel& observer)
{
    return walkSegments (observer, Read::look, [] (float, float, juce::Colour) {});
}

void TaJuceGridMeter::paint (juce::Graphics& g)
{
    auto observer = getObserver();
    // Nothing is painted without a level observer.
    if (auto* level = asLevelObserver (observer.get()))
        walkSegments (*level, Read::frame, [this, &g] (float upper, float lower, juce::Colour colour) { fillSegment (g, upper, lower, colour); });
}

std::vector<TaJuceMeterSegment> TaJuceGridMeter::computeSegments()
{
    std::vector<TaJuceMeterSegment> segments;
    auto observer = getObserver();
    if (auto* level = asLevelObserver (observer.get()))
        walkSegments (*level, Read::frame, [this, &segments] (float upper, float lower, juce::Colour colour)
        {
            // Records each segment with its rectangle and colour instead of filling it.
            segments.push_back ({ upper, lower, getSegmentRect (upper, lower), colour });
        });
    return segments;
}

void TaJuceGridMeter::mouseDown (const juce::MouseEvent& e)
{
    TaJuceControl::mouseDown (e);
    // Clicks reach meterClicked only while m_clicksEnabled is set.
    if (m_clicksEnabled)
        meterClicked();
}
