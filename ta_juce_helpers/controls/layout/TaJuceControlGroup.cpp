/*
 * Moves, shows, hides and attaches its listed controls together. The group position is only a
 * reference point: each move shifts every control by the difference from the previous position.
 */
#include "ta_juce_helpers/controls/layout/TaJuceControlGroup.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"

void TaJuceControlGroup::setGroupPosition (juce::Point<int> position)
{
    // Worked: moving from (0, 0) to (10, 5) adds (10, 5) to each control's bounds, keeping the
    // controls' offsets from one another.
    const auto delta = position - m_position;
    m_position = position;

    for (auto* control : m_controls)
    {
        const TaOglScopedRenderLock lock (*control);   // bounds change between two frames
        control->setBounds (control->getBounds() + delta);
    }
}

void TaJuceControlGroup::addControl (TaJuceControl* control)
{
    if (control != nullptr)
        m_controls.add (control);
}

void TaJuceControlGroup::removeControl (TaJuceControl* control)
{
    // Only the first matching entry is removed, so a control added twice stays listed once.
    m_controls.removeFirstMatchingValue (control);
}

void TaJuceControlGroup::setGroupVisible (bool visible)
{
    for (auto* control : m_controls)
        control->setVisible (visible);
}

void TaJuceControlGroup::addToEditor (TaJuceEditorBase* editor)
{
    if (editor == nullptr)
        return;
    for (auto* control : m_controls)
        editor->addAndShowOglChild (control);
}
