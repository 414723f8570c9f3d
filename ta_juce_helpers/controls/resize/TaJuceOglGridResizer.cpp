/*
 * Binds a grid resizer drawn on OpenGL to a processor parameter. The base resizer does the
 * dragging, and on release updateParameterFromGrid writes the boundary into the parameter. Mouse
 * events are passed to both bases in turn. paintOgl steps a hover level once per frame and fills
 * the resizer brighter by that level. refreshOglGridResizers lets a parent push the boundary of
 * every such child into its parameter at once.
 */
#include "ta_juce_helpers/controls/resize/TaJuceOglGridResizer.h"

#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

using namespace juce::gl;

TaJuceOglGridResizer::TaJuceOglGridResizer (int orientation, const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceGridResizer (orientation),
      TaJuceControlWithHelpers (componentName)
{
}

TaJuceOglGridResizer::~TaJuceOglGridResizer() = default;

float TaJuceOglGridResizer::stepHoverLevel (float level, bool hovered) noexcept
{
    // Example: from 0, fifteen hovered frames reach the 0.3 cap, and about ten unhovered frames
    // bring it back to 0.
    return hovered ? juce::jmin (level + 0.02f, 0.3f) : juce::jmax (level - 0.03f, 0.0f);
}

void TaJuceOglGridResizer::updateParameterFromGrid()
{
    if (! isVisible() || getWidth() < 1 || getHeight() < 1)
        return;

    // The relative position is refreshed before the checks below, so it is current even when
    // nothing gets stored.
    updateRelativePosition();

    auto* processor = getProcessor();
    auto* grid = getGrid();
    const int index = getParameterIndex();
    if (processor == nullptr || grid == nullptr || index == PARAMETER_INDEX_NONE)
        return;

    if (m_orientation != 0 && m_orientation != 1)
        return;

    // Orientation 0 works on rows (vertical position and row sizes), 1 on columns.
    const bool rows = m_orientation == 0;
    // If the neighbours have no combined extent along the orientation, the parameter is left
    // alone.
    if ((rows ? m_combinedHeight : m_combinedWidth) <= 0)
        return;
    // Proportional resizers store the relative position. Others store the size of the row or
    // column after the resizer's cell, as a choice.
    if (m_proportional)
        processor->setParameterValue (index, rows ? m_relativeY : m_relativeX, false);
    else
        processor->setParameterChoice (index, rows ? grid->getRowSize (m_cellRow + 1) : grid->getColumnSize (m_cellColumn + 1));
}

void TaJuceOglGridResizer::refreshOglGridResizers (juce::Component* parent)
{
    if (parent == nullptr)
        return;
    // Children that are not of this type are skipped, and nested children are not searched.
    for (auto* child : parent->getChildren())
        if (auto* resizer = dynamic_cast<TaJuceOglGridResizer*> (child))
            resizer->updateParameterFromGrid();
}

//==============================================================================
void TaJuceOglGridResizer::paintOgl (juce::uint32)
{
    // The level moves one step per frame, so the fade speed follows the frame rate.
    m_hoverLevel = stepHoverLevel (m_hoverLevel, m_hovering.load());
    // Texturing is off, so the rectangle is filled with a plain colour.
    setCapability (GL_TEXTURE_2D, false);
    fillRectColour ({ 0, 0, getWidth(), getHeight() }, m_fillColour.load().brighter (m_hoverLevel));
}

void TaJuceOglGridResizer::mouseEnter (const juce::MouseEvent& e)
{
    TaJuceGridResizer::mouseEnter (e);
    TaJuceControlWithHelpers::mouseEnter (e);
    m_hovering = true;   // the hover level follows the resizer's own hover
}

void TaJuceOglGridResizer::mouseExit (const juce::MouseEvent& e)
{
    TaJuceGridResizer::mouseExit (e);
    TaJuceControlWithHelpers::mouseExit (e);
}

void TaJuceOglGridResizer::mouseDown (const juce::MouseEvent& e)
{
    TaJuceGridResizer::mouseDown (e);
    recordSweepStart (e);
}

void TaJuceOglGridResizer::mouseDrag (const juce::MouseEvent& e)
{
    TaJuceGridResizer::mouseDrag (e);
    TaJuceControl::mouseDrag (e);
}

void TaJuceOglGridResizer::mouseUp (const juce::MouseEvent& e)
{
    // The boundary is stored when the user lets go of it.
    updateParameterFromGrid();
    TaJuceGridResizer::mouseUp (e);
    TaJuceControl::mouseUp (e);
}

void TaJuceOglGridResizer::setVisible (bool shouldBeVisible)
{
    // The call goes to TaJuceControl's setVisible by name.
    TaJuceControl::setVisible (shouldBeVisible);
}

void TaJuceOglGridResizer::parentHierarchyChanged()
{
    TaJuceControl::parentHierarchyChanged();
    // The own cell is looked up only once an editor is held and a parent exists. Any other
    // hierarchy change does nothing more here.
    if (m_editor.get() != nullptr && getParentComponent() != nullptr)
        findOwnCell();
}
