/*
 * Draws an indicator lamp. The static lampArea and textArea split the control into a square at the
 * left and a text area to its right. isLit reads the bound processor parameter, or the control's
 * own value when unbound. paintOgl combines these on the render thread under the paint lock: it
 * fills or outlines the square and draws the state-0 text in the same colour.
 */
#include "ta_juce_helpers/controls/indicators/TaJuceIndicatorLamp.h"

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

using namespace juce::gl;

TaJuceIndicatorLamp::TaJuceIndicatorLamp (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceButton (componentName)
{
}

TaJuceIndicatorLamp::~TaJuceIndicatorLamp() = default;

juce::Rectangle<int> TaJuceIndicatorLamp::lampArea (int width, int height, int lampSize) noexcept
{
    // Worked: in a 40 x 20 control with lampSize -1 the square is 20 wide, placed at y = (20 - 20)
    // / 2 = 0.
    const int size = lampSize == -1 ? juce::jmin (width, height) : lampSize;
    return { 0, (height - size) / 2, size, size };
}

juce::Rectangle<int> TaJuceIndicatorLamp::textArea (int width, int height, int lampSize, int textGap, int fontHeight) noexcept
{
    const int size = lampSize == -1 ? juce::jmin (width, height) : lampSize;
    // Worked: with textGap -1 and a 14-pixel font the gap is 7, so the text starts at size + 7;
    // jmax keeps the width at 0 in a narrow control.
    const int gap = textGap == -1 ? fontHeight / 2 : textGap;
    return { size + gap, 0, juce::jmax (0, width - size - gap), height };
}

bool TaJuceIndicatorLamp::isLit() const
{
    const int index = getParameterIndex();
    // A binding without a processor falls through to the control's own value.
    if (index != PARAMETER_INDEX_NONE)
        if (auto* processor = getProcessor())
            return processor->getParamRecord (index).value.load() != 0.0f;
    return getValue() != 0.0f;
}

void TaJuceIndicatorLamp::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);
    const int w = getWidth(), h = getHeight();
    if (w < 1 || h < 1)
        return;

    const auto colour = m_lampColour.load().withMultipliedAlpha (getCurrentAlpha());
    const auto lamp = lampArea (w, h, m_lampSize.load());
    setCapability (GL_TEXTURE_2D, false);
    setColour (colour);
    if (isLit())
        fillRect (lamp);
    else
        drawRectOutline (lamp);

    ensureFont();
    // Without a font the height is 0, so a default gap of -1 becomes 0.
    const int fontHeight = m_activeFont != nullptr ? m_activeFont->getHeight() : 0;
    drawTextJustified (textArea (w, h, m_lampSize.load(), m_textGap.load(), fontHeight), m_texts[0], colour, 0, {});
}
