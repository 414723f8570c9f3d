#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TaJuceControl;
class TaJuceEditorBase;

/** A set of controls (not owned) handled as one: moved together, shown or hidden together and
    put on an editor's surface together. Message thread. */
class TaJuceControlGroup
{
public:
    TaJuceControlGroup() = default;
    virtual ~TaJuceControlGroup() = default;

    /** Moves every control by (position - the previous position), sizes unchanged. */
    virtual void setGroupPosition (juce::Point<int> position);
    /** Appends a control; null is ignored. */
    virtual void addControl (TaJuceControl* control);
    /** Removes the first entry of the control. */
    virtual void removeControl (TaJuceControl* control);
    virtual void setGroupVisible (bool visible);
    /** Hands every control to the editor's surface (TaJuceEditorBase::addAndShowOglChild). */
    virtual void addToEditor (TaJuceEditorBase* editor);

    const juce::Array<TaJuceControl*>& getControls() const noexcept   { return m_controls; }
    juce::Point<int> getGroupPosition() const noexcept                 { return m_position; }

private:
    juce::Array<TaJuceControl*> m_controls;
    juce::Point<int> m_position;

    JUCE_DECLARE_NON_COPYABLE (TaJuceControlGroup)
};
