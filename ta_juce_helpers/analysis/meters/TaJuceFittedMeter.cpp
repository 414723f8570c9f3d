/*
 * Lays out and paints a segment bar whose pixel sizes are whole numbers, then the scale beside it.
 * updateLayout turns the size, range and step into a gap, whole pixels per level unit, a running
 * start position, a lowered displayed bottom and a leftover span, and redoes this only when the
 * layout is marked stale. walkSegments takes the meter lock and refreshes that layout. It reads
 * the level and peak holds, advancing them for a frame or copying them for a look, and hands each
 * piece to a fill callback. That callback moves a running pixel position through
 * getNextSegmentRect. paintOgl, paint, computeSegments and lookAtSegments differ only in that
 * callback and in which blink toggle they pass.
 */
#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"

#include "ta_juce_helpers/analysis/meters/TaJuceMeterBlink.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include <algorithm>
#include <cmath>

namespace
{
// Colour that replaces the start piece and the lowest segments while the low alert blinks on;
// white is the blink colour of an over-range peak marker.
const juce::Colour alertOrange (0xffffa500);
const juce::Colour white (0xffffffff);
}

// juce::Component is named here although it is not a direct base, which the language allows only
// for a virtual base; the most derived class constructs it.
TaJuceFittedMeter::TaJuceFittedMeter (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceSegmentMeter (componentName)
{
}

//==============================================================================
bool TaJuceFittedMeter::LayoutKey::operator== (const LayoutKey& o) const noexcept
{
    // Floats are compared exactly, so any change to top, bottom or step, however small, marks the
    // layout stale.
    return width == o.width && height == o.height && orientation == o.orientation
        && top == o.top && bottom == o.bottom && step == o.step && noGaps == o.noGaps;
}

TaJuceFittedMeter::LayoutKey TaJuceFittedMeter::currentLayoutKey() const noexcept
{
    LayoutKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.orientation = m_orientation;
    key.top = m_top;
    key.bottom = m_bottom;
    key.step = m_step;
    key.noGaps = m_noGaps;
    return key;
}

// m_lastLayoutKey starts with width -1, so the first call always finds a difference and marks the
// layout stale.
void TaJuceFittedMeter::markStaleLayout() noexcept
{
    const auto key = currentLayoutKey();
    if (! (key == m_lastLayoutKey))
    {
        m_lastLayoutKey = key;
        m_needsLayout = true;
    }
}

void TaJuceFittedMeter::resized()
{
    // Sets the flag without touching the key, so the next updateLayout recomputes even when the
    // key happens to match.
    m_needsLayout = true;
}

bool TaJuceFittedMeter::hasDrawableSegments() const noexcept
{
    // At least one whole step must fit. For example, 0 .. -5 in steps of 6 gives 0.83 and draws
    // nothing.
    return hasDrawableRange() && ((float) m_top - (float) m_bottom) / (float) m_step >= 1.0f;
}

void TaJuceFittedMeter::updateLayout()
{
    // walkSegments already holds this lock when it calls here; juce::CriticalSection is
    // re-entrant.
    const juce::ScopedLock lock (m_meterLock);
    markStaleLayout();
    // On these returns m_needsLayout stays set, so a later call lays out once the range can be
    // drawn.
    if (! m_needsLayout || ! hasDrawableSegments())
        return;

    const int W = getWidth(), H = getHeight(), orientation = m_orientation;
    const float top = m_top, bottom = m_bottom, step = m_step;
    // (checked again on the values read once: the creator may change them at any time)
    if (! isDrawableRange (top, bottom, step, orientation) || (top - bottom) / step < 1.0f)
        return;

    // n counts segments in the range, and frac is its fractional part (ni is at least 1 here). A
    // partial segment adds a gap, so 0 .. -30 in steps of 10 gives n 3 and gaps 2, while a range
    // of 3.5 steps gives gaps 3.
    const float n = (top - bottom) / step;
    const int ni = (int) n;
    const float frac = std::fmod (n, (float) ni);
    const int gaps = frac > 0.0f ? ni : ni - 1;

    int gap = 0, L = 0;
    if (orientation == horizontal)
    {
        // A horizontal bar gets a one-pixel gap when a segment has at least 2 px; a vertical bar
        // needs more than 2 px.
        gap = (2.0 > (float) W / n || m_noGaps) ? 0 : 1;
        L = W;
    }
    else
    {
        gap = (2.0 >= (float) H / n || m_noGaps) ? 0 : 1;
        L = H;
    }

    // segPx is a segment's whole pixels after the gaps are taken out. ppu truncates it to whole
    // pixels per unit, and origin becomes the pixels the configured range really uses.
    const int segPx = (int) ((float) (L - gaps * gap) / n);
    const float ppu = (float) (int) ((float) segPx / step);
    int origin = (int) (step * frac * ppu) + (int) (ppu * step) * ni + gaps * gap;

    const int length = orientation == horizontal ? W : H;
    float displayedBottom = bottom;
    // With ppu 0 no extra segments are added below the bottom.
    if (ppu != 0.0f)
    {
        const int spare = length - origin;
        int per = (int) (step * ppu) + gap;
        // Clamped so the division below cannot divide by zero.
        if (per <= 1)
            per = 1;
        // Worked example: vertical, H 59, range 0 .. -30, step 10, gap 1. Here segPx is 19, ppu 1
        // and origin 32. The spare 27 fits 27 / 11 = 2 more segments, so the displayed bottom is
        // -50 and origin becomes 54.
        const int u = spare / per;
        displayedBottom = bottom - (float) u * step;
        origin += u * ((int) (step * ppu) + gap);
    }

    // Continuing the example: rest = 59 - 1 - 54 = 4 px, which gives a leftover of 4 levels and a
    // displayed minimum of -54.
    const int rest = length - gap - origin;
    const float leftover = (rest > 0 && ppu > 0.0f) ? (float) rest / ppu : 0.0f;

    m_needsLayout = false;
    // origin grows by the leftover's whole pixels, so the running position starts near the bar's
    // full length.
    origin += (int) (ppu * leftover);

    m_segmentGap = gap;
    m_pixelsPerUnit = ppu;
    m_pixelOrigin = origin;
    m_displayedBottom = displayedBottom;
    m_leftoverSpan = leftover;
}

float TaJuceFittedMeter::getDisplayedMinimum()
{
    // Redoes a stale layout first, so the scale minimum matches what the next paint draws.
    updateLayout();
    return m_displayedBottom - m_leftoverSpan;
}

//==============================================================================
juce::Rectangle<int> TaJuceFittedMeter::getNextSegmentRect (float upper, float lower, int& position) const
{
    // c is the piece's whole pixels; with ppu 1, the piece 0 .. -10 is 10 px. A piece of zero
    // pixels returns empty and leaves the position where it was.
    const int c = juce::jmax (0, (int) ((upper - lower) * m_pixelsPerUnit));
    if (c == 0)
        return {};

    juce::Rectangle<int> area;
    // position counts back from the far end: the x is W - position for a horizontal bar, and the y
    // is position - c for a vertical one. Any other orientation gives an empty area, but the
    // position still moves on.
    if (m_orientation == horizontal)
        area = { getWidth() - position, 0, c, getHeight() };
    else if (m_orientation == vertical)
        area = { 0, position - c, getWidth(), c };

    position -= c + m_segmentGap;
    // Pieces reaching past the bounds, such as a start position one pixel larger than the length,
    // are cut at the edge.
    return area.getIntersection (getLocalBounds());
}

void TaJuceFittedMeter::fillNextSegmentOgl (float upper, float lower, juce::Colour colour, int& position)
{
    fillOpenGL (getNextSegmentRect (upper, lower, position), colour);
}

void TaJuceFittedMeter::fillNextSegment (juce::Graphics& g, float upper, float lower, juce::Colour colour, int& position)
{
    fillSoftware (g, getNextSegmentRect (upper, lower, position), colour);
}

//==============================================================================
template <typename Fill>
TaJuceSegmentMeter::Drawn TaJuceFittedMeter::walkSegments (TaJuceObserverTimeDomainLevel& observer, TaJuceMeterBlinkToggle& lowAlertBlink,
                                                           Read read, Fill&& fillPiece)
{
    // These checks run before the lock is taken; the range is checked again on the values read
    // under the lock.
    Drawn drawn;
    if (getWidth() <= 0 || getHeight() <= 0 || ! hasDrawableSegments())
        return drawn;

    const juce::ScopedLock lock (m_meterLock);
    updateLayout();

    // A frame offers the level to the member holds. A look fills local copies, so polling never
    // changes the holds.
    PeakHold firstCopy, secondCopy;
    auto& firstHold = read == Read::frame ? m_peakHold : firstCopy;
    auto& secondHold = read == Read::frame ? m_secondPeakHold : secondCopy;
    float level;
    if (read == Read::frame)
    {
        level = readLevel (observer);
        offerLevel (m_peakHold, level);
        offerLevel (m_secondPeakHold, level);
    }
    else
    {
        level = peekLevelAndHolds (observer, firstCopy, secondCopy);
    }

    const float top = m_top, step = m_step;
    if (! isDrawableRange (top, m_bottom, step, m_orientation))
        return drawn;
    const float displayedBottom = m_displayedBottom, leftover = m_leftoverSpan;
    const float lo = displayedBottom - leftover;
    // g is the level clamped to lo .. top.
    const float g = level < lo ? lo : std::min (top, level);
    // The margin only widens the clamp of peaks that lie outside the range.
    const float margin = m_startMarginMode == 1 ? 0.0f : 10.0f;
    const float p1 = firstHold.getValue();
    const float p2 = secondHold.getValue();
    const int lit = m_litAlpha, unlit = m_unlitAlpha;
    const bool showPeak = m_showPeakMarker, showSecond = m_showSecondPeakMarker, blinks = m_blinkOverRangePeak;
    const auto markerColour = m_peakMarkerColour;
    // Caps the loops even for a tiny step that would otherwise yield a huge number of pieces.
    const int maxPieces = maxSegments + juce::jmax (getWidth(), getHeight()) + 2;

    // Below lo - margin nothing drawn changes any more.
    const auto clock = noteMotion (drawn, level, lo - 10.0f, showPeak ? &firstHold : nullptr, p1,
                                   showSecond ? &secondHold : nullptr, p2);
    // Each piece's levels, colour and start position are added to drawn.key before it is filled.
    const auto fill = [&] (float upper, float lower, juce::Colour colour, int& position)
    {
        drawn.key.add (upper);
        drawn.key.add (lower);
        drawn.key.add (colour.getARGB());
        drawn.key.add ((juce::uint32) position);
        fillPiece (upper, lower, colour, position);
    };

    // alpha and colour carry from one segment to the next unless a rule below sets them.
    int alpha = lit;
    int position = m_pixelOrigin;
    juce::Colour colour;

    // The marker rules of a segment w .. next (both directions): the second marker, then the
    // first, at alpha 255; the first blinks white when its peak lies beyond the range.
    const auto applyMarkers = [&] (float w, float next, float p1c, float p2c, auto&& beyondRange)
    {
        if (showSecond && p2c >= w && next > p2c)
        {
            alpha = 255;
            colour = findThresholdBand (m_bands, p2c);
        }
        if (showPeak && p1c >= w && next > p1c)
        {
            alpha = 255;
            colour = markerColour.getARGB() == 0 ? findThresholdBand (m_bands, p1c) : markerColour;
            if (beyondRange() && blinks)
            {
                drawn.wakeAt (clock.nextFlipMs);
                if (clock.blinkPhase < 250)
                    colour = white;
            }
        }
    };

    if (m_fillsFromTop)
    {
        // A peak below lo is clamped just above lo, so its marker falls into the first walked
        // segment.
        const auto clampPeak = [&] (float p) { return p < lo + 0.0001f ? lo + 0.0001f : std::min (top + margin, p); };
        const float p1c = clampPeak (p1), p2c = clampPeak (p2);

        // The start piece is drawn first and always lit, in the band colour of its lower end.
        fill (lo, lo - leftover, withSegmentAlpha (findThresholdBand (m_bands, lo - leftover), lit), position);

        float w = lo;
        for (int pieces = 0; top > w && pieces < maxPieces; ++pieces)
        {
            const float next = std::min (top, w + step);
            if (! (next > w))
                break;

            colour = findThresholdBand (m_bands, next);
            // A segment ending at or below the level is unlit; one ending above it is lit in the
            // level's band colour.
            if (g >= (next + w) * 0.5f)
                alpha = unlit;
            if (next > g)
            {
                alpha = lit;
                colour = findThresholdBand (m_bands, g);
            }
            // When lit from the top, the first marker blinks when its peak lies below the
            // displayed minimum.
            applyMarkers (w, next, p1c, p2c, [&] { return lo > firstHold.getValue(); });

            fill (next, w, withSegmentAlpha (colour, alpha), position);
            w = next;
        }
    }
    else
    {
        // A peak above top is clamped just below it. With top 0, a peak of +3 becomes -0.0001 and
        // marks the top segment.
        const auto clampPeak = [&] (float p) { return p < lo - margin ? lo - margin : std::min (top - 0.0001f, p); };
        const float p1c = clampPeak (p1), p2c = clampPeak (p2);

        // The start piece is unlit when its midpoint is at or above the level.
        if ((lo + displayedBottom) * 0.5f >= g)
            alpha = unlit;
        colour = findThresholdBand (m_bands, lo);

        const auto now32 = (juce::uint32) clock.nowMs;
        // A frame flips the shared toggle when due; a look only reads its phase.
        const bool blinkOn = read == Read::frame ? lowAlertBlink.advance (now32) : lowAlertBlink.peek (now32);
        const bool alert = m_lowAlertEnabled && m_lowAlertActive && blinkOn;
        // While the alert is active the result asks to be drawn again when the blink next flips,
        // whether it is on or off.
        if (m_lowAlertEnabled && m_lowAlertActive)
            drawn.wakeAt (clock.nowMs + (juce::int64) lowAlertBlink.millisecondsToFlip (now32));
        fill (displayedBottom, lo, alert ? alertOrange : withSegmentAlpha (colour, alpha), position);

        float w = displayedBottom;
        for (int pieces = 0; top > w && pieces < maxPieces; ++pieces)
        {
            const float next = std::min (top, w + step);
            if (! (next > w))
                break;

            colour = findThresholdBand (m_bands, next);
            // Once a midpoint reaches the level the alpha stays unlit for the segments above,
            // unless a marker sets 255.
            if ((next + w) * 0.5f >= g)
                alpha = unlit;
            if (alpha != unlit && g >= w && next > g)
                colour = findThresholdBand (m_bands, g);
            applyMarkers (w, next, p1c, p2c, [&] { return firstHold.getValue() > top; });

            // With displayed bottom -50 and step 10, only the segment -50 .. -40 ends within one
            // unit above it and turns orange.
            const bool lowSegmentAlert = alert && (double) displayedBottom + 1.0 > (double) next;
            fill (next, w, lowSegmentAlert ? alertOrange : withSegmentAlpha (colour, alpha), position);
            w = next;
        }
    }
    return drawn;
}

//==============================================================================
TaJuceMeterScale::Geometry TaJuceFittedMeter::getScaleGeometry()
{
    Geometry geometry;
    geometry.orientation = m_orientation;
    geometry.width = getWidth();
    geometry.height = getHeight();
    geometry.minimum = getScaleMinimum();
    geometry.maximum = getScaleMaximum();
    return geometry;
}

void TaJuceFittedMeter::paintScaleLabelsOgl()
{
    // Without an owner surface no OpenGL labels are drawn.
    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    auto* font = m_labelFont.get();
    if (font == nullptr)
        font = surface->getFont (0);
    if (font != nullptr)
        drawLabelsOgl (*this, *font, getScaleGeometry());
}

void TaJuceFittedMeter::paintScaleTicksOgl()
{
    drawTicksOgl (*this, getScaleGeometry());
}

void TaJuceFittedMeter::paintScaleLabels (juce::Graphics& g)
{
    drawLabels (g, getScaleGeometry());
}

void TaJuceFittedMeter::paintScaleTicks (juce::Graphics& g)
{
    drawTicks (g, getScaleGeometry());
}

void TaJuceFittedMeter::paintOgl (juce::uint32)
{
    auto observer = getObserver();
    auto* level = asLevelObserver (observer.get());
    // The generation first: whatever comes after it is found by the next poll.
    const auto generation = level != nullptr ? level->getContentGeneration() : 0u;
    // The frame is still reported, with an empty result, so polling learns that nothing was drawn.
    if (getWidth() <= 0 || getHeight() <= 0 || ! hasDrawableSegments())
    {
        frameDrawn (observer.get(), generation, {});
        return;
    }

    if (level != nullptr)
    {
        const auto drawn = walkSegments (*level, TaJuceMeterBlinkToggle::forOpenGL(), Read::frame,
                                         [this] (float upper, float lower, juce::Colour colour, int& position)
                                         {
                                             fillNextSegmentOgl (upper, lower, colour, position);
                                         });
        frameDrawn (level, generation, drawn);
    }
    else
    {
        // Without a level observer the frame is reported with generation 0 and a pulsing frame is
        // drawn.
        frameDrawn (observer.get(), 0, {});
        drawPulsingFrame();
    }

    if (m_showScaleLabels)
        paintScaleLabelsOgl();
    if (hasTickRows())
        paintScaleTicksOgl();
}

void TaJuceFittedMeter::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0 || ! hasDrawableSegments())
        return;

    g.setFont (g.getCurrentFont().withHeight (11.0f));

    auto observer = getObserver();
    if (auto* level = asLevelObserver (observer.get()))
        walkSegments (*level, TaJuceMeterBlinkToggle::forSoftware(), Read::frame,
                      [this, &g] (float upper, float lower, juce::Colour colour, int& position)
                      {
                          fillNextSegment (g, upper, lower, colour, position);
                      });

    if (m_showScaleLabels)
        paintScaleLabels (g);
    if (hasTickRows())
        paintScaleTicks (g);
}

std::vector<TaJuceMeterSegment> TaJuceFittedMeter::computeSegments (bool openGLPainter)
{
    std::vector<TaJuceMeterSegment> segments;
    auto observer = getObserver();
    auto* level = asLevelObserver (observer.get());
    if (level == nullptr)
        return segments;

    // The toggle chosen must match the painter whose blink this should advance.
    auto& blink = openGLPainter ? TaJuceMeterBlinkToggle::forOpenGL() : TaJuceMeterBlinkToggle::forSoftware();
    walkSegments (*level, blink, Read::frame, [this, &segments] (float upper, float lower, juce::Colour colour, int& position)
    {
        // Computes the rectangle without filling it, still moving the running position.
        const auto area = getNextSegmentRect (upper, lower, position);
        segments.push_back ({ upper, lower, area, colour });
    });
    return segments;
}

// Uses the OpenGL toggle in look mode, so the low-alert blink is peeked and not flipped.
TaJuceSegmentMeter::Drawn TaJuceFittedMeter::lookAtSegments (TaJuceObserverTimeDomainLevel& observer)
{
    // The position moves on as in a frame.
    return walkSegments (observer, TaJuceMeterBlinkToggle::forOpenGL(), Read::look,
                         [this] (float upper, float lower, juce::Colour, int& position) { getNextSegmentRect (upper, lower, position); });
}
