#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceColourFade.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

/** A round radio-style button: a ring while off, a filled disc while on, in a colour that
    fades to the hover colour within 100 ms while the mouse is over it. The reference selector
    of every channel strip.

    Threads: the images are made once in the constructor; paintOgl (render thread) reads the
    value, the hover flag and the fade, which the message thread writes. */
class VelidorHollowRoundButton : public TaJuceButton
{
public:
    VelidorHollowRoundButton (const juce::String& name, const juce::Colour& normalColour, const juce::Colour& hoverColour);
    ~VelidorHollowRoundButton() override;

    /** Fades towards the hover colour while the mouse is over the button, else towards the
        normal colour (a running fade to the same colour goes on). */
    void updateFade();

    void paintOgl (juce::uint32 elapsedMs) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** The 24 x 24 white images (tests compare them). */
    static juce::Image makeDiscImage();
    static juce::Image makeRingImage();

    std::atomic<bool> m_bMouseOver { false };
    TaJuceColourFade m_colourFade;
    const juce::Colour m_colourNormal;
    const juce::Colour m_colourHover;
    TaOglComponentTexture m_textureDisc;
    TaOglComponentTexture m_textureRing;

private:
    JUCE_DECLARE_NON_COPYABLE (VelidorHollowRoundButton)
};
