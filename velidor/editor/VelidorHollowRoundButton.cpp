/*
 * Draws a round button on the OpenGL surface as a ring or a filled disc, tinted by a colour that
 * fades between the normal and hover colours. The constructor renders both white images once into
 * textures. Each paintOgl restarts the fade towards the colour that matches the hover flag,
 * applies the current colour, and stretches the texture chosen by the value over the whole button.
 * mouseEnter and mouseExit set that flag before passing the event on.
 */
#include "velidor/editor/VelidorHollowRoundButton.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"

VelidorHollowRoundButton::VelidorHollowRoundButton (const juce::String& name, const juce::Colour& normalColour,
                                                    const juce::Colour& hoverColour)
    : juce::Component (name),
      TaJuceButton (name),
      m_colourFade (normalColour),
      m_colourNormal (normalColour),
      m_colourHover (hoverColour)
{
    m_textureDisc.setImage (makeDiscImage());
    m_textureRing.setImage (makeRingImage());
}

VelidorHollowRoundButton::~VelidorHollowRoundButton()
{
    removeFromDrawnTree (*this);
}

juce::Image VelidorHollowRoundButton::makeDiscImage()
{
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    // A 23-unit diameter keeps the disc inside the 24-pixel image.
    g.fillEllipse (0.0f, 0.0f, 23.0f, 23.0f);
    return image;
}

juce::Image VelidorHollowRoundButton::makeRingImage()
{
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.drawEllipse (0.5f, 0.5f, 23.0f, 23.0f, 1.5f);
    return image;
}

void VelidorHollowRoundButton::updateFade()
{
    m_colourFade.fadeTo (m_bMouseOver.load() ? m_colourHover : m_colourNormal, 100);
}

void VelidorHollowRoundButton::paintOgl (juce::uint32)
{
    const int w = getWidth(), h = getHeight();
    // A zero-sized button draws nothing and leaves the fade untouched.
    if (w == 0 || h == 0)
        return;

    updateFade();

    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    setColour (currentColourOf (m_colourFade));   // asks for frames while the fade runs

    // A value that is not a number counts as on.
    auto& texture = getValue() != 0.0f ? m_textureDisc : m_textureRing;
    texture.bind (surface);
    // A texture with no GL id yet is skipped rather than drawn.
    if (texture.textureId != 0)
        texture.draw ({ 0, 0, w, h });
}

void VelidorHollowRoundButton::mouseEnter (const juce::MouseEvent& e)
{
    m_bMouseOver = true;
    TaJuceControlWithHelpers::mouseEnter (e);
}

void VelidorHollowRoundButton::mouseExit (const juce::MouseEvent& e)
{
    m_bMouseOver = false;
    TaJuceControlWithHelpers::mouseExit (e);
}
