#pragma once

#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/opengl/TaOglComponentUser.h"

#include <juce_graphics/juce_graphics.h>

class TaJuceOglFont;

/** The scale a meter draws beside its bar: integer values as text labels and short tick marks,
    outside the meter's bounds (left or right of a vertical meter, above or below a horizontal
    one), placed by a linear map from the scale's range to the meter's length. Labels and ticks
    come in a software form (juce::Graphics) and an OpenGL form, which differ in small ways:
    the software labels always show "+" before positive positions and map over length - 1, the
    OpenGL labels show "+" only with m_showPlusSign, drop "-" unless m_keepMinusSign and map over
    the length; software ticks are 3 pixels long in the label colour, OpenGL ticks
    m_tickLength long in rows around the bar (m_tickRows: 0 left, 1 right, 2 above, 3 below,
    4 .. 7 the outer rows m_tickRowSpacing further out).

    Each value v is placed at the level v + m_valueOffset; the sign rules look at that level,
    the text shows v. Vertical labels that would come closer than (font height - 3) pixels to
    the previous one are left out, so list them from the highest value down.

    A scale whose range is not finite or is empty (minimum not below maximum), or whose
    orientation is neither 0 nor 1, draws nothing.

    A mix-in of the fitted meter, whose members these are. Threads: the scalar members are
    relaxed atomics set at any time; the value and offset arrays change through their setters
    under the scale's lock, which the layouts take while they read them. */
class TaJuceMeterScale
{
public:
    /** Where the scale is drawn: the meter's orientation, size and the levels of its length. */
    struct Geometry
    {
        int orientation = 1;
        int width = 0;
        int height = 0;
        float minimum = 0.0f;
        float maximum = 0.0f;

        bool isDrawable() const noexcept;
    };

    struct Label
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    struct Tick
    {
        juce::Rectangle<int> area;
        juce::Colour colour;
    };

    /** Receives the ticks of a layout one by one (no allocation). */
    class TickSink
    {
    public:
        virtual ~TickSink() = default;
        virtual void addTick (const Tick& tick) = 0;
    };

    TaJuceMeterScale() = default;
    virtual ~TaJuceMeterScale() = default;

    //==============================================================================
    /** The software labels for the font the meter's paint set (its height and widths). */
    juce::Array<Label> layoutLabels (const Geometry& geometry, const juce::Font& font) const;
    /** The OpenGL labels for a texture font (its height and widths from its metrics). */
    juce::Array<Label> layoutLabelsOgl (const Geometry& geometry, const TaJuceOglFont& font) const;
    /** The software ticks, then the OpenGL ticks, in drawing order. */
    void layoutTicks (const Geometry& geometry, TickSink& sink) const;
    void layoutTicksOgl (const Geometry& geometry, TickSink& sink) const;
    /** The ticks of a layout as an array (for records and tests). */
    juce::Array<Tick> getTicks (const Geometry& geometry, bool openGL) const;

    /** Draws the labels or ticks: into a juce::Graphics (its current font for the labels), or
        through a drawer's GL state with a texture font. */
    void drawLabels (juce::Graphics& g, const Geometry& geometry) const;
    void drawLabelsOgl (TaOglComponentUser& drawer, TaJuceOglFont& font, const Geometry& geometry) const;
    void drawTicks (juce::Graphics& g, const Geometry& geometry) const;
    void drawTicksOgl (TaOglComponentUser& drawer, const Geometry& geometry) const;

    /** True when any of the tick rows 0 .. 3 is on (an outer row alone draws nothing). */
    bool hasTickRows() const noexcept;
    void setTickLength (int length) noexcept        { m_tickLength = length; }
    void setTickRow (int row, bool on) noexcept;

    void setLabelValues (const juce::Array<int>& values);
    void setLabelOffsets (const juce::Array<juce::Point<int>>& offsets);
    void setTickValues (const juce::Array<int>& values);
    void setTickOffsets (const juce::Array<juce::Point<int>>& offsets);
    juce::Array<int> getLabelValues() const;
    juce::Array<int> getTickValues() const;

    //==============================================================================
    TaRelaxed<juce::Colour> m_labelColour { juce::Colour (0xffc0c0c0) };
    TaRelaxed<bool> m_showScaleLabels { false };
    TaRelaxed<int> m_labelDistance { 10 };
    TaRelaxed<bool> m_labelsOnLeft { false };
    TaRelaxed<bool> m_labelsAbove { false };
    TaRelaxed<bool> m_showPlusSign { false };
    TaRelaxed<bool> m_keepMinusSign { false };
    TaRelaxed<int> m_valueOffset { 0 };
    TaRelaxed<juce::Point<int>> m_labelOffset;
    TaRelaxed<juce::Colour> m_tickColour { juce::Colour (0xffc0c0c0) };
    TaRelaxed<int> m_tickLength { 3 };
    TaRelaxed<bool> m_tickRows[8] {};
    TaRelaxed<int> m_tickRowSpacing { 0 };
    TaRelaxed<juce::Point<int>> m_tickOffsetLeftAbove;
    TaRelaxed<juce::Point<int>> m_tickOffsetRightBelow;

protected:
    // Under m_scaleLock.
    juce::Array<int> m_labelValues;
    juce::Array<juce::Point<int>> m_labelOffsets;
    juce::Array<int> m_tickValues;
    juce::Array<juce::Point<int>> m_tickOffsets;
    juce::CriticalSection m_scaleLock;

private:
    /** The label layout of either form: fontHeight and widthOf from the form's font. */
    template <typename WidthOf>
    juce::Array<Label> layoutLabelsWith (const Geometry& geometry, bool openGL, int fontHeight, WidthOf&& widthOf) const;

    JUCE_DECLARE_NON_COPYABLE (TaJuceMeterScale)
};
