#pragma once

#include "ta_juce_helpers/analysis/meters/TaJuceMeterScale.h"
#include "ta_juce_helpers/analysis/meters/TaJuceSegmentMeter.h"

#include <vector>

class TaJuceMeterBlinkToggle;
class TaJuceOglFont;

/** The segment meter that fits whole pixels per level unit and whole segments into its length:
    the configured range's segments (with one-pixel gaps where each segment has at least two
    pixels, unless m_noGaps), as many further segments below m_bottom as fit (down to
    m_displayedBottom), and the pixels left over as one shorter start piece (m_leftoverSpan
    levels). Segments are drawn one after the other from a running position, the start piece
    first, from the bottom (vertical) or the left (horizontal); a scale of labels and ticks
    (TaJuceMeterScale) is drawn beside the bar.

    Lit from the bottom, the segments below the level are lit in the band colour of their top
    (the one holding the level in the level's band) and, with both low-alert flags, the start
    piece and the segments ending within one unit above m_displayedBottom blink orange with
    every fitted meter drawn by the same painter. Lit from the top, the segments above the level
    are lit in the level's band colour; that walk starts at the displayed minimum, above the
    start piece, and stops at the bar's edge. Markers, alphas and blinking otherwise follow the
    segment meter's rules.

    A range that cannot be drawn, or that holds less than one segment, draws nothing at all;
    pieces that would leave the meter's bounds are cut at its edge. The layout runs when marked
    stale: at creation, and whenever the size, range, step, orientation or m_noGaps differ from
    those of the last layout.

    Threads, frames and polls: as the segment meter; the polls look at the low-level alert's
    blink without flipping it. m_labelFont, when set, must outlive the meter's drawing (without
    it the owner surface's 10 px font is looked up at every paint). */
class TaJuceFittedMeter : public TaJuceSegmentMeter,
                          public TaJuceMeterScale
{
public:
    explicit TaJuceFittedMeter (const juce::String& componentName = {});

    //==============================================================================
    /** m_segmentGap, m_pixelsPerUnit, m_pixelOrigin, m_displayedBottom and m_leftoverSpan,
        when m_needsLayout is set (it is set when the size, range, step, orientation or
        m_noGaps changed); then clears it. */
    void updateLayout() override;
    /** m_displayedBottom - m_leftoverSpan, after a stale layout was redone. */
    float getDisplayedMinimum() override;
    float getScaleMinimum() override        { return getDisplayedMinimum(); }
    float getScaleMaximum() override        { return m_top; }

    /** Fill the next segment at the running position (c = the levels' whole pixels; nothing
        and no move for 0) and move the position on by c and the gap. */
    virtual void fillNextSegmentOgl (float upper, float lower, juce::Colour colour, int& position);
    virtual void paintScaleLabelsOgl();
    virtual void paintScaleTicksOgl();
    virtual void fillNextSegment (juce::Graphics& g, float upper, float lower, juce::Colour colour, int& position);
    virtual void paintScaleLabels (juce::Graphics& g);
    virtual void paintScaleTicks (juce::Graphics& g);

    /** The rectangle fillNextSegment fills at a position (empty when nothing is drawn); the
        position moves as it would. */
    juce::Rectangle<int> getNextSegmentRect (float upper, float lower, int& position) const;

    void paintOgl (juce::uint32 elapsedMs) override;
    /** Sets the font height to 11 first (the labels' font). */
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTypeName() override     { return "TaJuceFittedMeter"; }

    /** The bar's pieces a paint would draw now (start piece first), without drawing them; empty
        without a level observer, for an empty meter or a range that cannot be drawn. Advances
        the software painter's low-alert blink (or the OpenGL painter's) as that paint would. */
    std::vector<TaJuceMeterSegment> computeSegments (bool openGLPainter = false);

    /** Where this meter's scale is drawn. */
    Geometry getScaleGeometry();

    /** Whether the range can be drawn and holds at least one whole segment. */
    bool hasDrawableSegments() const noexcept;

    float getDisplayedBottom() const noexcept   { return m_displayedBottom; }
    float getLeftoverSpan() const noexcept      { return m_leftoverSpan; }

    //==============================================================================
    TaRelaxed<bool> m_needsLayout { true };
    TaRelaxed<bool> m_noGaps { false };
    TaRelaxed<bool> m_lowAlertActive { false };
    TaRelaxed<bool> m_lowAlertEnabled { false };
    /** The OpenGL labels' font; null: the owner surface's 10 px font. */
    TaOglAtomicPointer<TaJuceOglFont> m_labelFont;

protected:
    Drawn lookAtSegments (TaJuceObserverTimeDomainLevel& observer) override;

    TaRelaxed<float> m_displayedBottom { 0.0f };
    TaRelaxed<float> m_leftoverSpan { 0.0f };

private:
    /** What a layout depends on; a change marks the layout stale. */
    struct LayoutKey
    {
        int width = -1, height = -1, orientation = -1;
        float top = 0.0f, bottom = 0.0f, step = 0.0f;
        bool noGaps = false;
        bool operator== (const LayoutKey& other) const noexcept;
    };
    LayoutKey currentLayoutKey() const noexcept;
    void markStaleLayout() noexcept;

    /** The paint's bar steps after the observer was taken (a frame's, or a look's); fill
        (upper, lower, colour, position) per piece. Holds the meter's lock. */
    template <typename Fill>
    Drawn walkSegments (TaJuceObserverTimeDomainLevel& observer, TaJuceMeterBlinkToggle& lowAlertBlink, Read read, Fill&& fill);

    LayoutKey m_lastLayoutKey;   // under m_meterLock
};
