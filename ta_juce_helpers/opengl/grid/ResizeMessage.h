#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sets a component's bounds on the message thread. Posted by the grid's gliding (which may run
    on the render thread): bounds are never set from a drawing thread. A component deleted
    before delivery is skipped. When the component draws on an OpenGL surface, its bounds change
    under the surface's render lock, like every other change to the drawn tree. */
class ResizeMessage : public juce::CallbackMessage
{
public:
    ResizeMessage (const juce::WeakReference<juce::Component>& component, juce::Rectangle<int> bounds)
        : m_component (component), m_bounds (bounds) {}

    void messageCallback() override;

private:
    juce::WeakReference<juce::Component> m_component;
    juce::Rectangle<int> m_bounds;
};
