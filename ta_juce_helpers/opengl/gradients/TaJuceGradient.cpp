/*
 * Paints a four-corner colour gradient: the setters fill the corner colours, paintOgl draws them
 * through the drawing layer with a one-pixel border when m_border is set, and paint is the
 * software fallback.
 */
#include "ta_juce_helpers/opengl/gradients/TaJuceGradient.h"

#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

using namespace juce::gl;

TaJuceGradient::TaJuceGradient()
    : TaOglChildComponent (juce::String())
{
}

void TaJuceGradient::setColour (juce::Colour c)
{
    m_topLeft = m_topRight = m_bottomLeft = m_bottomRight = c;
}

void TaJuceGradient::setColours (juce::Colour top, juce::Colour bottom)
{
    m_topLeft = m_topRight = top;
    m_bottomLeft = m_bottomRight = bottom;
}

void TaJuceGradient::paintOgl (juce::uint32)
{
    const int w = getWidth(), h = getHeight();
    fillGradientRect ({ 0, 0, w, h }, m_topLeft, m_topRight, m_bottomLeft, m_bottomRight);

    if (m_border)
    {
        // Qualified because setColour is also declared in this class and in juce::Component.
        TaOglComponentUser::setColour (m_borderColour);
        for (const auto& r : { juce::Rectangle<int> (0, 0, w, 1), juce::Rectangle<int> (0, h, w, 1),
                               juce::Rectangle<int> (0, 0, 1, h), juce::Rectangle<int> (w, 0, 1, h) })
            fillRect (r);
    }
}

void TaJuceGradient::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    // The case is picked by the left and bottom corners. Equal bottoms fill top to bottom;
    // otherwise equal left corners fill left to right; otherwise nothing is painted. setColours
    // (red, blue) gives a vertical red-to-blue fill.
    if (m_bottomLeft == m_bottomRight)
        g.setGradientFill (juce::ColourGradient (m_topLeft, 0.0f, 0.0f, m_bottomLeft, 0.0f, area.getHeight(), false));
    else if (m_bottomLeft == m_topLeft)
        g.setGradientFill (juce::ColourGradient (m_bottomLeft, 0.0f, 0.0f, m_bottomRight, area.getWidth(), 0.0f, false));
    else
        return;
    g.fillRect (area);
}
