#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/gradients/TaJuceMultiGradientHelper.h"

/** A drawn area filled with the colour stops of its helper part, along x when the helper is
    horizontal, else along y. Fewer than two stops draw nothing. */
class TaJuceMultiGradient : public virtual TaOglChildComponent,
                            public TaJuceMultiGradientHelper
{
public:
    TaJuceMultiGradient();

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceMultiGradient"; }
    void paint (juce::Graphics& g) override;
};
