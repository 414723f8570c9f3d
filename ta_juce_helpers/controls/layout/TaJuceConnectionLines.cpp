/*
 * Draws lines from a reference component's centre to each listed component's centre. setReference
 * and addComponent change the safe pointers under the render lock and ask for a frame. paintOgl
 * takes fresh lines from computeLines on every frame, so moved components are followed and deleted
 * ones are left out.
 */
#include "ta_juce_helpers/controls/layout/TaJuceConnectionLines.h"

#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"

using namespace juce::gl;

TaJuceConnectionLines::TaJuceConnectionLines()
    : juce::Component ("TaJuceConnectionLines"),
      TaOglChildComponent ("TaJuceConnectionLines")
{
}

TaJuceConnectionLines::~TaJuceConnectionLines() = default;

void TaJuceConnectionLines::setReference (juce::Component* reference)
{
    {
        const TaOglScopedRenderLock lock (*this);
        m_reference = reference;
    }
    requestFrame();
}

void TaJuceConnectionLines::addComponent (juce::Component* component)
{
    if (component == nullptr)
        return;
    {
        const TaOglScopedRenderLock lock (*this);
        m_components.push_back (component);
    }
    requestFrame();
}

juce::Point<int> TaJuceConnectionLines::centreOf (juce::Component& c) const
{
    const auto b = c.getBounds();
    // Worked: bounds (10, 20, 31, 9) give the centre (25, 24) in the parent's frame, the halves
    // rounded down.
    const juce::Point<int> centre (b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2);
    auto* parent = c.getParentComponent();
    // For a sibling it is enough to subtract this component's position; a component under another
    // parent is converted through getLocalPoint.
    return parent != nullptr && parent != getParentComponent()
               ? getLocalPoint (parent, centre)
               : centre - getPosition();
}

std::vector<std::pair<juce::Point<int>, juce::Point<int>>> TaJuceConnectionLines::computeLines() const
{
    std::vector<std::pair<juce::Point<int>, juce::Point<int>>> lines;
    auto* reference = m_reference.getComponent();
    // Without a live reference there are no lines, even with components listed.
    if (reference == nullptr)
        return lines;

    const auto from = centreOf (*reference);
    for (auto& listed : m_components)
        if (auto* c = listed.getComponent())
            lines.emplace_back (from, centreOf (*c));
    return lines;
}

void TaJuceConnectionLines::paintOgl (juce::uint32)
{
    setCapability (GL_TEXTURE_2D, false);
    setColour (m_lineColour);
    for (const auto& line : computeLines())
        drawLine (line.first, line.second);
}
