/*
 * Adds shared drawing helpers to the base control: four state image slots fed into textures, font
 * and text settings guarded by m_textLock, a fading border colour and a stepped hover overlay.
 * Setters change state under m_paintLock or m_textLock and ask for a frame. Render helpers read
 * that state and keep asking for frames while a fade or level still moves. Mouse enter and exit
 * drive the hover flag and the highlight of linked buttons.
 */
#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceControlClock.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

using namespace juce::gl;

TaJuceControlWithHelpers::TaJuceControlWithHelpers (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControl (componentName)
{
    m_mainTexture.name = componentName;
    // The border starts white and fades to m_borderColour over 100 ms.
    m_borderFade.startFade (juce::Colours::white, m_borderColour, 100);
}

TaJuceControlWithHelpers::~TaJuceControlWithHelpers() = default;

//==============================================================================
void TaJuceControlWithHelpers::setOwner (TaOglEditorInterface* owner)
{
    TaOglComponentUser::setOwner (owner);

    // Surface font 3 is taken only when no font is set yet, so an earlier setFont survives a later
    // setOwner.
    if (m_font == nullptr)
        if (auto* surface = m_oglComponent.get())
            setFont (surface->getFont (3));
}

void TaJuceControlWithHelpers::setFont (TaJuceOglFont* font)
{
    // Frames read the font pointer under the render lock.
    withRenderLock ([this, font]
    {
        // Lock order: render lock first, then m_textLock.
        const juce::ScopedLock lock (m_textLock);
        m_font = font;
    });
    fontAssigned();
    requestFrame();
}

void TaJuceControlWithHelpers::setTextColourOfFont (juce::Colour colour)
{
    {
        const juce::ScopedLock lock (m_textLock);
        m_textColour = colour;
    }
    requestFrame();
}

juce::Colour TaJuceControlWithHelpers::getTextColourOfFont() const
{
    const juce::ScopedLock lock (m_textLock);
    return m_textColour;
}

void TaJuceControlWithHelpers::setJustification (int justification)
{
    {
        const juce::ScopedLock lock (m_textLock);
        m_justification = justification;
    }
    requestFrame();
}

//==============================================================================
void TaJuceControlWithHelpers::setImage (const juce::Image& image, int state)
{
    // State 4 fills all four slots with the same image, each call asking for its own frame; any
    // other state outside 0..3 is ignored.
    if (state == 4)
    {
        for (int s = 0; s < 4; ++s)
            setImage (image, s);
        return;
    }
    if (! juce::isPositiveAndBelow (state, 4))
        return;

    {
        const juce::ScopedLock lock (m_paintLock);
        m_images[state] = image;
    }
    appearanceChanged();
}

void TaJuceControlWithHelpers::setBackgroundColour (juce::Colour colour)
{
    m_backgroundColour = colour;
    // Only a frame is requested; updateAppearance does not run for a background colour.
    requestFrame();
}

void TaJuceControlWithHelpers::selectImage (int state)
{
    if (! juce::isPositiveAndBelow (state, 4))
        return;

    const juce::ScopedLock lock (m_paintLock);
    // A state without its own image falls back to image 0; if neither exists the texture keeps its
    // current image.
    const auto& image = m_images[state].isValid() ? m_images[state] : m_images[0];
    if (image.isValid())
        m_mainTexture.setImage (image);
}

void TaJuceControlWithHelpers::selectOverlayImages (int state)
{
    if (! juce::isPositiveAndBelow (state, 4))
        return;

    const juce::ScopedLock lock (m_paintLock);
    // When the requested slot holds an image, the overlays always come from slots 2 and 3;
    // otherwise the main texture falls back to image 0.
    if (m_images[state].isValid())
    {
        m_overlayOffTexture.setImage (m_images[2]);
        m_overlayOnTexture.setImage (m_images[3]);
    }
    else if (m_images[0].isValid())
    {
        m_mainTexture.setImage (m_images[0]);
    }
}

void TaJuceControlWithHelpers::swapImages01()
{
    {
        const juce::ScopedLock lock (m_paintLock);
        std::swap (m_images[0], m_images[1]);
    }
    appearanceChanged();
}

void TaJuceControlWithHelpers::swapImages23()
{
    {
        const juce::ScopedLock lock (m_paintLock);
        std::swap (m_images[2], m_images[3]);
    }
    appearanceChanged();
}

void TaJuceControlWithHelpers::setLinkedHighlight (bool highlighted)
{
    // Only linked buttons are highlighted; other linked controls fail the cast and are skipped.
    for (auto* linked : m_linkedControls)
        if (auto* button = dynamic_cast<TaJuceButton*> (linked))
        {
            button->m_linkedHighlight = highlighted;
            button->requestFrame();
        }
}

//==============================================================================
void TaJuceControlWithHelpers::stepLevel (SteppedLevel& l, bool rise, float upStep, float downStep)
{
    // A change of direction restarts the step clock, so ticks counted before the turn are not
    // replayed in the new direction.
    if (rise != l.rising)
    {
        l.rising = rise;
        l.clock.restart();   // the move starts with this frame
    }

    // steps counts the ticks since the last call: with upStep 0.25 and level 0.5, three steps give
    // 0.75, 1.0, 1.0, as the level is capped.
    const int steps = l.clock.advanceTo (ta::controlClockMs());
    for (int i = 0; i < steps; ++i)
        l.level = rise ? juce::jmin (l.level + upStep, 1.0f) : juce::jmax (l.level - downStep, 0.0f);

    // Frames are requested only until the level reaches its end, which stops the animation.
    if (rise ? l.level < 1.0f : l.level > 0.0f)
        requestFrame();   // still moving
}

juce::Colour TaJuceControlWithHelpers::currentColourOf (const TaJuceColourFade& fade)
{
    const auto now = ta::controlClockMs();
    // One reading of the clock feeds both calls, so the running test and the colour agree.
    if (fade.isRunningAt (now))
        requestFrame();
    return fade.getCurrentColourAt (now);
}

bool TaJuceControlWithHelpers::stepHoverFade()
{
    stepLevel (m_hoverFade, m_hovering.load(), m_hoverFadeInStep, m_hoverFadeOutStep);
    m_hoverLevel = m_hoverFade.level;
    return m_hoverLevel > 0.0f;
}

void TaJuceControlWithHelpers::renderHoverOverlay (bool buttonIsOff)
{
    // The level advances even when nothing is drawn, so it is current for the next frame.
    stepHoverFade();

    auto& overlay = buttonIsOff ? m_overlayOffTexture : m_overlayOnTexture;
    if (m_hoverLevel <= 0.0f || ! overlay.getImage().isValid())
        return;

    overlay.bind (m_oglComponent.get());
    setColour (juce::Colours::white.withAlpha (m_hoverLevel));
    // A texture id of 0 means no texture, so nothing is drawn.
    if (overlay.textureId != 0)
        overlay.draw (m_hoverOverlayArea);
}

void TaJuceControlWithHelpers::paintHoverOverlay (bool, juce::Graphics&) {}

void TaJuceControlWithHelpers::renderBorder()
{
    if (! m_drawBorder.load() || getWidth() < 1 || getHeight() < 1)
        return;

    // Texturing is switched off so the outline takes the plain colour.
    setCapability (GL_TEXTURE_2D, false);
    setColour (currentColourOf (m_borderFade).withAlpha (getCurrentAlpha()));
    drawRectOutline (getLocalBoundsAtOrigin());
}

void TaJuceControlWithHelpers::paintBorder (juce::Graphics& g)
{
    g.setColour (m_borderFade.getCurrentColour());
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void TaJuceControlWithHelpers::renderText (const juce::String& text, const juce::Colour* colour)
{
    const juce::ScopedLock lock (m_textLock);

    auto c = colour != nullptr ? *colour : m_textColour;
    // Locked or disabled text takes the alpha from getCurrentAlpha; otherwise the given colour
    // stays unchanged.
    const bool disabled = ! isEffectivelyEnabled();   // includes a disabled parent
    if (disabled || m_locked.load())
        c = c.withAlpha (getCurrentAlpha());

    const int w = getWidth(), h = getHeight();
    juce::Rectangle<int> area;
    if (m_insetTextArea.load())
    {
        const int stripHeight = juce::jmax (0, h - 2);
        // For w = 100, h = 30 the inset area is {10, 2, 80, 28}; widths below 21 give width 0
        // rather than a negative one.
        area = { 10, h - stripHeight, w < 21 ? 0 : w - 20, stripHeight };
    }
    else
    {
        area = { 0, 0, juce::jmax (0, w), juce::jmax (0, h) };
    }
    area.translate (m_textOffset.x.load(), m_textOffset.y.load() - 1);

    if (m_markupEnabled)
    {
        const auto displayed = parseHighlightMarkup (text);
        // A working copy, so halving the alphas of a disabled control leaves m_highlight
        // untouched.
        auto highlight = m_highlight;
        if (disabled)
        {
            highlight.normalColour = highlight.normalColour.withMultipliedAlpha (0.5f);
            highlight.highlightColour = highlight.highlightColour.withMultipliedAlpha (0.5f);
        }
        const auto saved = m_textColour;
        // m_textColour holds c only for the drawHighlighted call and is restored afterwards, all
        // under the m_textLock taken at the top.
        m_textColour = c;
        drawHighlighted (area, displayed, m_justification, m_alignText, highlight);
        m_textColour = saved;
        return;
    }

    drawText (text, area, &c);
}

void TaJuceControlWithHelpers::paintText (juce::Graphics& g, const juce::String& text, juce::Colour colour)
{
    g.setColour (colour);
    // The software paint path uses a fixed 12 pt DejaVu Sans, centred, ignoring m_font and
    // m_justification.
    g.setFont (juce::Font ("DejaVu Sans", 12.0f, juce::Font::plain));
    g.drawText (text, getLocalBounds().translated (m_textOffset.x.load(), m_textOffset.y.load() - 1),
                juce::Justification::centred, false);
}

//==============================================================================
void TaJuceControlWithHelpers::mouseEnter (const juce::MouseEvent&)
{
    juce::Component::SafePointer<juce::Component> self (this);
    notifyHoverListeners (this);
    if (self == nullptr)
        return;

    if (m_showParameterInfo)
        if (auto* editor = getEditorBase())
            editor->showParameterValue (getParameterIndex());
    // showParameterValue may delete the control too, so it is checked again.
    if (self == nullptr)
        return;

    // Locked controls and those with m_noHoverHighlight still notify and show parameter info but
    // get no hover highlight.
    if (! m_noHoverHighlight && ! m_locked.load())
    {
        setLinkedHighlight (true);
        m_hovering = true;
        requestFrame();
    }
}

void TaJuceControlWithHelpers::mouseExit (const juce::MouseEvent&)
{
    juce::Component::SafePointer<juce::Component> self (this);
    notifyHoverListeners (nullptr);
    if (self == nullptr)
        return;

    setLinkedHighlight (false);
    m_hovering = false;
    requestFrame();
}
