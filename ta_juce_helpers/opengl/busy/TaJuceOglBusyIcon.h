#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/TaOglStepClock.h"
#include "ta_juce_helpers/opengl/busy/TaJuceBusyIcon.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

/** The busy icon drawn on the OpenGL surface: the strip lives in a texture (uploaded on the
    render thread at its next bind) and the animation steps 60 times a second of the frames'
    elapsed time (TaOglStepClock; the first frame after the icon starts moving takes no step),
    asking for frames while it moves; its timer is stopped. */
class TaJuceOglBusyIcon : public TaJuceBusyIcon,
                          public TaOglChildComponent
{
public:
    TaJuceOglBusyIcon();
    ~TaJuceOglBusyIcon() override;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceOglBusyIcon"; }
    void triggerRepaint() override               {}
    void drawFrame (juce::Graphics* g, juce::Rectangle<int> dest, juce::Rectangle<int> source) override;
    void imagesGenerated (TaJuceBusyIconNamespace::ImageGeneratorThread* thread, const juce::Image& strip) override;

    using TaOglComponentUser::setColour;
    using juce::Component::setColour;

    TaOglComponentTexture m_frameTexture;

protected:
    void animationStateChanged (int previousState) override;

private:
    TaOglStepClock m_stepClock;
};
