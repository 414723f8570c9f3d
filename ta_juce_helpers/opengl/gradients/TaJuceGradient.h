#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"

/** A drawn area filled with a four-corner colour gradient and an optional one-pixel border; the
    editor's panels use it as their background. */
class TaJuceGradient : public virtual TaOglChildComponent
{
public:
    TaJuceGradient();

    /** All four corners c. */
    void setColour (juce::Colour c);
    /** Both top corners top, both bottom corners bottom. */
    void setColours (juce::Colour top, juce::Colour bottom);
    using juce::Component::setColour;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceGradient"; }
    /** Software painting: only two-colour cases (vertical or horizontal), no border. */
    void paint (juce::Graphics& g) override;

    juce::Colour m_topLeft { 0xff000000 }, m_topRight { 0xff000000 };
    juce::Colour m_bottomLeft { 0xff000000 }, m_bottomRight { 0xff000000 };
    bool m_border = false;
    juce::Colour m_borderColour { 0x00000000 };
};
