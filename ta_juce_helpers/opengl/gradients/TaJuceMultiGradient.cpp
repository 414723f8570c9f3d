/*
 * Draws a gradient from the helper's colour stops. paintOgl emits one GL quad per neighbouring
 * pair of stops, and paint builds a juce::ColourGradient along the same axis for software
 * painting.
 */
#include "ta_juce_helpers/opengl/gradients/TaJuceMultiGradient.h"

#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

using namespace juce::gl;

TaJuceMultiGradient::TaJuceMultiGradient()
    : TaOglChildComponent (juce::String())
{
}

void TaJuceMultiGradient::paintOgl (juce::uint32)
{
    // A quad needs two stops, and without a surface there is nothing to draw on.
    if (m_stops.size() < 2 || m_oglComponent.get() == nullptr)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    applyGLState();
    TaOglGL::glBegin (GL_QUADS);

    // Positions scale by the width or height. Stops at 0, 0.5 and 1 on a 200-pixel-wide horizontal
    // gradient give quads from 0 to 100 and from 100 to 200, each with one stop's colour on each
    // edge.
    for (int i = 0; i + 1 < m_stops.size(); ++i)
    {
        const auto& a = m_stops.getReference (i);
        const auto& b = m_stops.getReference (i + 1);
        TaOglComponentUser::setColour (a.colour);
        if (m_horizontal)
        {
            addVertex (w * a.position, h);
            addVertex (w * a.position, 0.0f);
            TaOglComponentUser::setColour (b.colour);
            addVertex (w * b.position, 0.0f);
            addVertex (w * b.position, h);
        }
        else
        {
            addVertex (0.0f, h * a.position);
            addVertex (w, h * a.position);
            TaOglComponentUser::setColour (b.colour);
            addVertex (w, h * b.position);
            addVertex (0.0f, h * b.position);
        }
    }
    TaOglGL::glEnd();
}

void TaJuceMultiGradient::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::ColourGradient gradient;
    // Runs through the middle of the component along the same axis that paintOgl uses.
    gradient.point1 = m_horizontal ? juce::Point<float> (0.0f, h / 2.0f) : juce::Point<float> (w / 2.0f, 0.0f);
    gradient.point2 = m_horizontal ? juce::Point<float> (w, h / 2.0f) : juce::Point<float> (w / 2.0f, h);
    gradient.isRadial = false;
    for (const auto& stop : m_stops)
        gradient.addColour (stop.position, stop.colour);
    g.setGradientFill (gradient);
    g.fillRect (getLocalBounds());
}
