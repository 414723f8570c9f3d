/*
 * Lays out a meter scale's labels and ticks from a geometry and the scale's settings, then returns
 * them or paints them in the software or OpenGL form. Both label forms share one template that
 * differs only in sign rules, mapped length and how text is measured. Each tick layout pushes
 * rectangles into a sink, which either collects them or paints them at once. Every layout first
 * rejects an undrawable geometry, then reads the arrays under the scale's lock, which the setters
 * and getters also take.
 */
#include "ta_juce_helpers/analysis/meters/TaJuceMeterScale.h"

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include <cmath>

namespace
{
/** The offset of entry i, (0, 0) beyond the end. */
juce::Point<int> offsetAt (const juce::Array<juce::Point<int>>& offsets, int i)
{
    // Per-value offsets are optional: a list shorter than the values leaves the rest unmoved.
    return juce::isPositiveAndBelow (i, offsets.size()) ? offsets.getReference (i) : juce::Point<int>();
}

/** Where a level lies along a vertical scale of the given length, counted from the top. */
int verticalPosition (int pos, const TaJuceMeterScale::Geometry& geometry, int length)
{
    const double min = geometry.minimum, max = geometry.maximum;
    // Computes (1 - fraction) * length, truncated. With minimum -64, maximum 0 and length 200,
    // level -16 is 0.75 of the way up and lands at 50; the maximum lands at 0 and the minimum at
    // length.
    return -(int) (((pos - min) / (max - min) - 1.0) * length);
}

/** Where a level lies along a horizontal scale of the given length, kept within 0 .. width. */
int horizontalPosition (int pos, const TaJuceMeterScale::Geometry& geometry, int length)
{
    const float min = geometry.minimum, max = geometry.maximum;
    // Example: minimum -64, maximum 0, length 199 and level -32 give 99.5, truncated to 99; the
    // result never leaves 0 .. width.
    return juce::jlimit (0, geometry.width, (int) (((float) pos - min) * (float) length / (max - min)));
}

bool inRange (int pos, const TaJuceMeterScale::Geometry& geometry)
{
    return geometry.minimum <= (float) pos && (float) pos <= geometry.maximum;
}

/** Collects ticks into an array. */
struct TickArray : public TaJuceMeterScale::TickSink
{
    void addTick (const TaJuceMeterScale::Tick& tick) override  { ticks.add (tick); }
    juce::Array<TaJuceMeterScale::Tick> ticks;
};
}

bool TaJuceMeterScale::Geometry::isDrawable() const noexcept
{
    return std::isfinite (minimum) && std::isfinite (maximum) && minimum < maximum
        && (orientation == 0 || orientation == 1);
}

//==============================================================================
template <typename WidthOf>
juce::Array<TaJuceMeterScale::Label> TaJuceMeterScale::layoutLabelsWith (const Geometry& geometry, bool openGL,
                                                                        int fontHeight, WidthOf&& widthOf) const
{
    juce::Array<Label> labels;
    // Rejecting an undrawable geometry also keeps max - min from being zero or negative in the
    // position maps.
    if (! geometry.isDrawable())
        return labels;

    const juce::ScopedLock lock (m_scaleLock);
    const int offset = m_valueOffset, distance = m_labelDistance;
    const bool onLeft = m_labelsOnLeft, above = m_labelsAbove;
    const auto labelOffset = m_labelOffset.load();
    // -20 stands for a label above the area. Each kept vertical label must lie at least fontHeight
    // - 3 pixels below the last one kept, so the first is kept only when its top is at least
    // fontHeight - 23.
    int lastY = -20;

    for (int i = 0; i < m_labelValues.size(); ++i)
    {
        const int value = m_labelValues.getUnchecked (i);
        const int pos = value + offset;
        juce::String text (value);

        // Example: value 3 with offset 0 reads "+3" in the software form, and "3" in the OpenGL
        // form unless m_showPlusSign is set.
        if (openGL)
        {
            if (pos > 0 && m_showPlusSign)
                text = "+" + text;
            if (pos < 0 && ! m_keepMinusSign)
                text = text.removeCharacters ("-");
        }
        else if (pos > 0)
        {
            text = "+" + text;
        }

        if (! inRange (pos, geometry))
            continue;

        const int fh = fontHeight;
        const int tw = widthOf (text);
        int x = 0, y = 0;

        if (geometry.orientation == 1)
        {
            // The label's top sits half a font height above its level's position, so the text is
            // centred on that level.
            y = -(-verticalPosition (pos, geometry, openGL ? geometry.height : geometry.height - 1) + fh / 2);
            // A skipped label does not move lastY, so the next label is measured against the last
            // one actually placed.
            if (lastY > y - fh + 3)
                continue;
            x = onLeft ? -(distance + tw) : geometry.width + distance;
            lastY = y;
        }
        else
        {
            x = horizontalPosition (pos, geometry, openGL ? geometry.width : geometry.width - 1) - tw / 2;
            y = above ? -(distance + fh) : geometry.height + distance;
        }

        // The offset is looked up by the value's index in m_labelValues, skipped values included,
        // so offsets stay paired with their values.
        const auto p = offsetAt (m_labelOffsets, i);
        labels.add ({ text, { x + labelOffset.x + p.x, y + labelOffset.y + p.y, tw, fh } });
    }
    return labels;
}

juce::Array<TaJuceMeterScale::Label> TaJuceMeterScale::layoutLabels (const Geometry& geometry, const juce::Font& font) const
{
    return layoutLabelsWith (geometry, false, (int) font.getHeight(),
                             [&font] (const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); });
}

juce::Array<TaJuceMeterScale::Label> TaJuceMeterScale::layoutLabelsOgl (const Geometry& geometry, const TaJuceOglFont& font) const
{
    return layoutLabelsWith (geometry, true, font.getHeight(),
                             [&font] (const juce::String& text) { return font.getStringWidth (text); });
}

void TaJuceMeterScale::drawLabels (juce::Graphics& g, const Geometry& geometry) const
{
    // drawText gets no ellipsis. The layout measured the text with this same current font, and
    // widths were rounded up, so each text fits its area.
    const auto justification = geometry.orientation == 1 ? juce::Justification::left : juce::Justification::centred;
    g.setColour (m_labelColour);
    for (const auto& label : layoutLabels (geometry, g.getCurrentFont()))
        g.drawText (label.text, label.area.toFloat(), justification, false);
}

void TaJuceMeterScale::drawLabelsOgl (TaOglComponentUser& drawer, TaJuceOglFont& font, const Geometry& geometry) const
{
    const int justification = geometry.orientation == 0 ? 2 : 0;
    drawer.setColour (m_labelColour);
    for (const auto& label : layoutLabelsOgl (geometry, font))
        font.drawString (label.area, label.text, justification, {});
}

//==============================================================================
void TaJuceMeterScale::layoutTicks (const Geometry& geometry, TickSink& sink) const
{
    if (! geometry.isDrawable())
        return;

    const juce::ScopedLock lock (m_scaleLock);
    // Example: the default label distance 10 gives an inset of 3, so a right-hand tick of a
    // vertical meter covers x = width + 3 .. width + 5 and a left one x = -6 .. -4.
    const int offset = m_valueOffset, inset = m_labelDistance - 7;
    const juce::Colour full = m_labelColour, dim = full.darker (0.9f);

    for (int i = 0; i < m_tickValues.size(); ++i)
    {
        const int pos = m_tickValues.getUnchecked (i) + offset;
        // A tick is bright when its level, offset included, is among the label values; otherwise
        // it is dimmed.
        const auto colour = m_labelValues.contains (pos) ? full : dim;
        if (! inRange (pos, geometry))
            continue;

        juce::Rectangle<int> area;
        if (geometry.orientation == 1)
            area = { m_labelsOnLeft ? -3 - inset : geometry.width + inset, verticalPosition (pos, geometry, geometry.height), 3, 1 };
        else
            area = { horizontalPosition (pos, geometry, geometry.width), m_labelsAbove ? -3 - inset : geometry.height + inset, 1, 3 };

        sink.addTick ({ area, colour });
    }
}

void TaJuceMeterScale::layoutTicksOgl (const Geometry& geometry, TickSink& sink) const
{
    if (! geometry.isDrawable())
        return;

    const juce::ScopedLock lock (m_scaleLock);
    const int offset = m_valueOffset, inset = m_labelDistance - 7, len = m_tickLength, spacing = m_tickRowSpacing;
    const auto leftAbove = m_tickOffsetLeftAbove.load(), rightBelow = m_tickOffsetRightBelow.load();
    const juce::Colour full = m_tickColour, dim = full.darker (1.8f);
    const int W = geometry.width, H = geometry.height;

    for (int i = 0; i < m_tickValues.size(); ++i)
    {
        const int pos = m_tickValues.getUnchecked (i) + offset;
        // With m_valueOffset 0 the first test always holds, because pos is then one of the tick
        // values, so only the label test decides.
        const auto colour = (m_tickValues.contains (pos) && m_labelValues.contains (pos)) ? full : dim;
        if (! inRange (pos, geometry))
            continue;

        const auto p = offsetAt (m_tickOffsets, i);
        const auto add = [&] (int row, juce::Rectangle<int> area, juce::Point<int> moved)
        {
            // Rows that are switched off produce no rectangle. Each tick's own offset is added to
            // the side offset of its row.
            if (m_tickRows[row])
                sink.addTick ({ area + moved + p, colour });
        };

        if (geometry.orientation == 1)
        {
            // Example with inset 3, length 3 and spacing 5: row 0 spans x = -6 .. -4, row 4 x =
            // -11 .. -9, row 1 starts at W + 3 and row 5 at W + 8.
            const int y = verticalPosition (pos, geometry, H - 1);
            add (0, { -(inset + len), y, len, 1 }, leftAbove);
            add (4, { -(spacing + len + inset), y, len, 1 }, leftAbove);
            add (1, { W + inset, y, len, 1 }, rightBelow);
            add (5, { W + spacing + inset, y, len, 1 }, rightBelow);
        }
        else
        {
            const int x = horizontalPosition (pos, geometry, W - 1);
            add (2, { x, -(len + inset), 1, len }, leftAbove);
            add (6, { x, -(spacing + len + inset), 1, len }, leftAbove);
            add (3, { x, H + inset, 1, len }, rightBelow);
            add (7, { x, H + spacing + inset, 1, len }, rightBelow);
        }
    }
}

juce::Array<TaJuceMeterScale::Tick> TaJuceMeterScale::getTicks (const Geometry& geometry, bool openGL) const
{
    // Collects the ticks into a local sink, so the array holds the same rectangles, in the same
    // order, that the draw functions would paint.
    TickArray sink;
    if (openGL)
        layoutTicksOgl (geometry, sink);
    else
        layoutTicks (geometry, sink);
    return sink.ticks;
}

void TaJuceMeterScale::drawTicks (juce::Graphics& g, const Geometry& geometry) const
{
    // Fills each tick as soon as the layout emits it, setting the colour for every tick because
    // bright and dim ticks can alternate.
    struct Painter : public TickSink
    {
        explicit Painter (juce::Graphics& graphics) : g (graphics) {}
        void addTick (const Tick& tick) override
        {
            g.setColour (tick.colour);
            g.fillRect (tick.area);
        }
        juce::Graphics& g;
    } painter (g);
    layoutTicks (geometry, painter);
}

void TaJuceMeterScale::drawTicksOgl (TaOglComponentUser& drawer, const Geometry& geometry) const
{
    struct Painter : public TickSink
    {
        explicit Painter (TaOglComponentUser& d) : drawer (d) {}
        void addTick (const Tick& tick) override    { drawer.fillRectColour (tick.area, tick.colour); }
        TaOglComponentUser& drawer;
    } painter (drawer);
    layoutTicksOgl (geometry, painter);
}

//==============================================================================
bool TaJuceMeterScale::hasTickRows() const noexcept
{
    return m_tickRows[0] || m_tickRows[1] || m_tickRows[2] || m_tickRows[3];
}

void TaJuceMeterScale::setTickRow (int row, bool on) noexcept
{
    // Row numbers outside 0 .. 7 are ignored, so nothing is written past the array.
    if (juce::isPositiveAndBelow (row, 8))
        m_tickRows[row] = on;
}

void TaJuceMeterScale::setLabelValues (const juce::Array<int>& values)
{
    const juce::ScopedLock lock (m_scaleLock);
    // Because of the lock, a layout sees either the whole old array or the whole new one.
    m_labelValues = values;
}

void TaJuceMeterScale::setLabelOffsets (const juce::Array<juce::Point<int>>& offsets)
{
    const juce::ScopedLock lock (m_scaleLock);
    m_labelOffsets = offsets;
}

void TaJuceMeterScale::setTickValues (const juce::Array<int>& values)
{
    const juce::ScopedLock lock (m_scaleLock);
    m_tickValues = values;
}

void TaJuceMeterScale::setTickOffsets (const juce::Array<juce::Point<int>>& offsets)
{
    const juce::ScopedLock lock (m_scaleLock);
    m_tickOffsets = offsets;
}

juce::Array<int> TaJuceMeterScale::getLabelValues() const
{
    const juce::ScopedLock lock (m_scaleLock);
    return m_labelValues;
}

juce::Array<int> TaJuceMeterScale::getTickValues() const
{
    const juce::ScopedLock lock (m_scaleLock);
    return m_tickValues;
}
