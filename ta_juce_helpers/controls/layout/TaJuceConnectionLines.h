#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"

#include <vector>

/** Lines from the centre of a reference component to the centre of each listed component
    (centres as x + width / 2, y + height / 2, in whole pixels, taken in this component's
    frame). The components are not owned; one that goes is skipped. */
class TaJuceConnectionLines : public TaOglChildComponent
{
public:
    TaJuceConnectionLines();
    ~TaJuceConnectionLines() override;

    void setReference (juce::Component* reference);
    void addComponent (juce::Component* component);

    /** The lines now (message thread, or a frame under the render lock). */
    std::vector<std::pair<juce::Point<int>, juce::Point<int>>> computeLines() const;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override         { return "TaJuceConnectionLines"; }
    bool hitTest (int, int) override            { return false; }

    juce::Colour m_lineColour { juce::Colours::white };

private:
    juce::Point<int> centreOf (juce::Component& c) const;

    std::vector<juce::Component::SafePointer<juce::Component>> m_components;
    juce::Component::SafePointer<juce::Component> m_reference;

    JUCE_DECLARE_NON_COPYABLE (TaJuceConnectionLines)
};
