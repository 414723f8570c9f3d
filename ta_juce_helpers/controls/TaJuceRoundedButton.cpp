/*
 * Draws a rounded button on the OpenGL surface. Setters store off, on and hover colours and
 * images, then call updateColours(true) or request a frame. Each paintOgl frame takes the corner
 * image once if it is dirty, retargets both colour fades to the current value and hover state,
 * stretches the corner texture as a nine-patch in the background colour, and centres the state
 * image in the foreground colour. It then draws the caption in a colour that contrasts with the
 * background. mouseEnter and mouseExit only flip the hover flag that these choices read.
 */
#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceCornerImageCache.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"

using namespace juce::gl;

TaJuceRoundedButton::TaJuceRoundedButton (const juce::String& componentName, int radius, int sides)
    : juce::Component (componentName),
      TaJuceButton (componentName),
      cornerRadius (radius),
      flatSides (sides)
{
    // Every colour starts transparent, so the button shows nothing until a colour setter is
    // called.
    for (auto* c : { &m_backgroundOff, &m_backgroundOn, &m_backgroundOffHover, &m_backgroundOnHover,
                     &m_foregroundOff, &m_foregroundOn, &m_foregroundOffHover, &m_foregroundOnHover })
        *c = juce::Colours::transparentBlack;
}

TaJuceRoundedButton::~TaJuceRoundedButton() = default;

int TaJuceRoundedButton::isValueOn() const
{
    return getValue() != 0.0f ? 1 : 0;
}

juce::Colour TaJuceRoundedButton::getContrastColour (juce::Colour background) noexcept
{
    // Example: (100, 100, 100) sums to 300 and gets black; (90, 100, 100) sums to 290 and gets
    // light grey, so dark backgrounds get light text.
    const int sum = (int) background.getRed() + (int) background.getGreen() + (int) background.getBlue();
    return sum < 300 ? juce::Colour ((juce::uint8) 200, (juce::uint8) 200, (juce::uint8) 200) : juce::Colours::black;
}

//==============================================================================
void TaJuceRoundedButton::setBackgroundColours (juce::Colour off, juce::Colour on, juce::Colour offHover, juce::Colour onHover)
{
    m_backgroundOff = off;
    m_backgroundOn = on;
    m_backgroundOffHover = offHover;
    m_backgroundOnHover = onHover;
    updateColours (true);
}

void TaJuceRoundedButton::setBackgroundColours (juce::Colour off, juce::Colour on, bool lightenHover)
{
    // With lightenHover false, the hover colours equal off and on, so hovering changes nothing.
    setBackgroundColours (off, on, lightenHover ? ta::lightenColour (off) : off,
                          lightenHover ? ta::lightenColour (on) : on);
}

void TaJuceRoundedButton::setForegroundColours (juce::Colour off, juce::Colour on, juce::Colour offHover, juce::Colour onHover)
{
    m_foregroundOff = off;
    m_foregroundOn = on;
    m_foregroundOffHover = offHover;
    m_foregroundOnHover = onHover;
    updateColours (true);
}

void TaJuceRoundedButton::setForegroundColour (juce::Colour colour)
{
    setForegroundColours (colour, colour, colour, colour);
}

void TaJuceRoundedButton::setImages (const juce::Image& off, const juce::Image& on,
                                     const juce::Image& hoverOff, const juce::Image& hoverOn)
{
    // Each texture takes a new image only when it differs, and marks itself for upload.
    m_offTexture.setImage (off);
    m_onTexture.setImage (on);
    m_offHoverTexture.setImage (hoverOff);
    m_onHoverTexture.setImage (hoverOn);
    requestFrame();
}

void TaJuceRoundedButton::setImages (const juce::Image& off, const juce::Image& on)
{
    setImages (off, on, off, on);
}

void TaJuceRoundedButton::setImages (const juce::Image& image)
{
    setImages (image, image, image, image);
}

void TaJuceRoundedButton::updateColours (bool immediate)
{
    // Picks one of four colours for each fade from the value and the hover flag; duration 0 makes
    // the fade jump to the target.
    const bool on = isValueOn() != 0;
    const bool hover = m_roundedHover.load();
    const int duration = immediate ? 0 : 100;

    const juce::Colour background = on ? (hover ? m_backgroundOnHover : m_backgroundOn)
                                       : (hover ? m_backgroundOffHover : m_backgroundOff);
    const juce::Colour foreground = on ? (hover ? m_foregroundOnHover : m_foregroundOn)
                                       : (hover ? m_foregroundOffHover : m_foregroundOff);
    m_backgroundFade.fadeTo (background, duration);
    m_foregroundFade.fadeTo (foreground, duration);
    if (immediate)
        requestFrame();   // a setter's new colours (frames read running fades themselves)
}

void TaJuceRoundedButton::updateCornerImage()
{
    // The flag starts true and only this method clears it, so the cache is consulted once unless
    // something sets the flag again.
    if (! m_cornerImageDirty)
        return;

    const auto image = TaJuceCornerImageCache::getImage (cornerRadius, flatSides);
    // Comparing first avoids marking an unchanged image for another upload.
    if (image != m_cornerTexture.getImage())
        m_cornerTexture.setImage (image);   // marks it for upload
    m_cornerImageDirty = false;
}

void TaJuceRoundedButton::renderStateText (const juce::Colour* colour)
{
    // isOn() is clamped to 0..3 so it always indexes one of the four captions.
    renderText (m_texts[juce::jlimit (0, 3, isOn())], colour);
}

//==============================================================================
void TaJuceRoundedButton::paintOgl (juce::uint32)
{
    // Held for the whole frame so setters guarded by the same lock cannot change state midway.
    const juce::ScopedLock lock (m_paintLock);

    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    if (m_cornerImageDirty)
        updateCornerImage();

    // Called every frame, so hover or value changes reach the fades without a setter running.
    updateColours (false);

    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    auto background = currentColourOf (m_backgroundFade);
    auto contrast = getContrastColour (background);
    // A locked button draws its background and caption at the button's current alpha.
    if (isLocked())
    {
        const float alpha = getCurrentAlpha();
        background = background.withAlpha (alpha);
        contrast = contrast.withAlpha (alpha);
    }

    setColour (background);
    // The nine-patch border is half the corner image width. Example: a 16-pixel image keeps
    // 8-pixel corners while the middle stretches.
    const int border = m_cornerTexture.getImage().getWidth() / 2;
    drawNinePatch (m_cornerTexture, border, border, getLocalBoundsAtOrigin());

    const bool on = isValueOn() != 0, hover = m_roundedHover.load();
    // Chooses the same off, on or hover variant as updateColours, so image and colours always
    // agree.
    auto& state = on ? (hover ? m_onHoverTexture : m_onTexture) : (hover ? m_offHoverTexture : m_offTexture);
    const auto image = state.getImage();
    if (image.isValid() && image.getWidth() >= 1 && image.getHeight() >= 1)
    {
        state.bind (surface);
        setColour (currentColourOf (m_foregroundFade));
        // A texture id of 0 means binding produced no texture, so nothing is drawn. Example of
        // centring: w = 40 and a 24-pixel image give x = 8.
        if (state.textureId != 0)
            state.draw ({ (w - image.getWidth()) / 2, (h - image.getHeight()) / 2, image.getWidth(), image.getHeight() });
    }

    renderStateText (&contrast);
}

void TaJuceRoundedButton::mouseEnter (const juce::MouseEvent& e)
{
    // The flag is set before the base handler runs, so anything it triggers already sees the new
    // hover state.
    m_roundedHover = true;
    TaJuceButton::mouseEnter (e);
}

void TaJuceRoundedButton::mouseExit (const juce::MouseEvent& e)
{
    m_roundedHover = false;
    TaJuceButton::mouseExit (e);
}
