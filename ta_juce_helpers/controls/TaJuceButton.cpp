/*
 * Implements the button's value logic and its two drawing paths. isOn turns the current value into
 * state 0 or 1, which indexes the per-state colour, text, image and icon arrays in both paint
 * (software) and paintOgl (OpenGL, under m_paintLock). mouseDown picks the next value (radio,
 * stepping or toggle) inside a gesture; mouseUp and endGesture close it, return a momentary button
 * to 0 and open a click address. The setters write the per-state arrays and call
 * appearanceChanged, and the colour setters skip that call when nothing changed. While blinking,
 * paintOgl exchanges image pairs 0/1 and 2/3 according to a clock-driven phase.
 */
#include "ta_juce_helpers/controls/TaJuceButton.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"
#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"

using namespace juce::gl;

TaJuceButton::TaJuceButton (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControlWithHelpers (componentName)
{
}

TaJuceButton::~TaJuceButton() = default;

//==============================================================================
int TaJuceButton::isOn() const
{
    // With onValueIndex -1 the button is a plain switch. Otherwise it is on only when the value's
    // grid index equals onValueIndex: with 3, a value of index 3 gives 1 and any other value gives
    // 0.
    const int on = onValueIndex.load();
    if (on == -1)
        return getValue() != 0.0f ? 1 : 0;
    return ta::valueIndex (getValue()) == on ? 1 : 0;
}

namespace
{
/** Sets the colour of a state 0-3, or of all four with 4; true when one changed. */
bool setColourOfState (TaJuceAtomicColour (&colours)[4], juce::Colour colour, int state)
{
    bool changed = false;
    // State 4 matches all four slots; a state outside 0 .. 4 matches none and reports no change.
    for (int s = 0; s < 4; ++s)
        if ((state == 4 || s == state) && colours[s].load() != colour)
        {
            colours[s] = colour;
            changed = true;
        }
    return changed;
}
}

void TaJuceButton::setStateColour (const juce::Colour& colour, int state)
{
    // The same colours again (the editor sets some on every tick) draw no new frame.
    if (setColourOfState (m_stateColours, colour, state))
        appearanceChanged();
}

void TaJuceButton::setTextColour (const juce::Colour& colour, int state)
{
    if (setColourOfState (m_textColours, colour, state))
        appearanceChanged();
}

void TaJuceButton::setText (const juce::String& text, int state)
{
    // paintOgl reads m_texts under m_paintLock for a whole frame, so the setter waits for drawing
    // to finish and then takes the same lock.
    waitWhileBusy();
    {
        const juce::ScopedLock lock (m_paintLock);
        const auto flags = m_buttonFlags.load();
        // Text mode is recomputed on every call: it is on exactly when image 0 is invalid, so a
        // button that gets an image later leaves text mode only at its next setText.
        m_buttonFlags = (juce::uint8) (m_images[0].isValid() ? (flags & ~textModeFlag) : (flags | textModeFlag));

        // State 4 writes all four captions. Any other state outside 0 .. 3 changes no caption but
        // still updates the flag and calls appearanceChanged.
        if (state == 4)
        {
            for (auto& t : m_texts)
                if (t != text)
                    t = text;
        }
        else if (juce::isPositiveAndBelow (state, 4) && m_texts[state] != text)
        {
            m_texts[state] = text;
        }
    }
    appearanceChanged();
}

juce::String TaJuceButton::getText() const
{
    return getText (0);
}

juce::String TaJuceButton::getText (int state) const
{
    const juce::ScopedLock lock (m_paintLock);
    // A state outside 0 .. 3 yields an empty string.
    return juce::isPositiveAndBelow (state, 4) ? m_texts[state] : juce::String();
}

void TaJuceButton::setIcon (const juce::Image& icon, int state)
{
    // Same state convention as the colour setters, but appearanceChanged is called even when
    // nothing was set.
    if (state == 4)
    {
        for (auto& t : m_iconTextures)
            t.setImage (icon);
    }
    else if (juce::isPositiveAndBelow (state, 4))
    {
        m_iconTextures[state].setImage (icon);
    }
    appearanceChanged();
}

void TaJuceButton::setMomentary (bool momentary)
{
    const auto flags = m_buttonFlags.load();
    // Only the momentary bit changes; the text-mode bit is carried over.
    m_buttonFlags = (juce::uint8) (momentary ? (flags | momentaryFlag) : (flags & ~momentaryFlag));
}

void TaJuceButton::updateAppearance()
{
    // The main image and the overlay images are both chosen from the same state.
    const int s = isOn();
    selectImage (s);
    selectOverlayImages (s);
}

//==============================================================================
void TaJuceButton::mouseDown (const juce::MouseEvent& e)
{
    // The sweep start is recorded even for a press that is intercepted or lands on a locked
    // button.
    recordSweepStart (e);

    if (interceptMouseDown (e) || isLocked())
        return;

    // beginGesture can end with this button destroyed; the SafePointer detects that, and nothing
    // more is done.
    juce::Component::SafePointer<juce::Component> self (this);
    beginGesture();
    if (self == nullptr)
        return;

    const float value = getValue();
    float newValue;
    const int on = onValueIndex.load();

    if (on != -1)
    {
        // A radio button sets its on value. One allowed to turn off, and already on, flips its
        // value between 0 and 1 instead.
        if (m_radioCanTurnOff && isOn() == 1)
            newValue = value == 0.0f ? 1.0f : 0.0f;
        else
            newValue = ta::valueOfIndex (on);
    }
    else if (m_stepFirst != m_stepLast)
    {
        // Stepping wraps: with m_stepFirst 1 and m_stepLast 3, the index goes 1 -> 2 -> 3 -> 1.
        int i = ta::valueIndex (value) + 1;
        if (i > m_stepLast)
            i = m_stepFirst;
        newValue = ta::valueOfIndex (i);
    }
    else
    {
        newValue = value == 0.0f ? 1.0f : 0.0f;
    }

    setValue (newValue, true);
}

void TaJuceButton::mouseUp (const juce::MouseEvent& e)
{
    if (interceptMouseUp (e))
        return;

    TaJuceControl::mouseUp (e);

    juce::Component::SafePointer<juce::Component> self (this);
    // Matches mouseDown, which begins no gesture on a locked button.
    if (! isLocked())
        endGesture();
    if (self == nullptr)
        return;

    // The address opens only for a click without a drag.
    if (m_clickUrl.isNotEmpty() && ! e.mouseWasDraggedSinceMouseDown())
        ta::openWebAddress (m_clickUrl);
}

void TaJuceButton::endGesture()
{
    juce::Component::SafePointer<juce::Component> self (this);
    // A momentary button is returned to 0 before the gesture end is announced; setValue can
    // destroy the button, hence the check.
    if ((m_buttonFlags.load() & momentaryFlag) != 0)
        setValue (0.0f, true);
    if (self == nullptr)
        return;

    if (! isLocked())
    {
        m_gestureActive = false;
        notifyGestureEnded();
    }
}

//==============================================================================
bool TaJuceButton::isBlinkPhaseSwapped (bool blinking, int periodMs, float duty, juce::int64 nowMs) noexcept
{
    if (! blinking || periodMs <= 0)
        return false;   // a period of 0 has no phase

    // The double modulo keeps the phase in 0 .. periodMs - 1 even for a negative clock. Example:
    // period 1000 and duty 0.25 give a threshold of 750, so the images are swapped for the first
    // 750 ms of each period; nowMs -200 gives phase 800, not swapped.
    const auto phase = ((nowMs % periodMs) + periodMs) % periodMs;
    return phase < (juce::int64) (int) ((1.0f - duty) * (float) periodMs);
}

void TaJuceButton::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);

    const int w = getWidth(), h = getHeight();
    if (w < 1 || h < 1)
        return;

    int s = isOn();
    // isOn is virtual; a state outside 0 .. 3 draws nothing.
    if (s > 3 || s < 0)
        return;

    const bool blinking = m_blinking.load() && m_blinkPeriodMs.load() > 0;
    const bool wantSwapped = isBlinkPhaseSwapped (blinking, m_blinkPeriodMs.load(), m_blinkDuty.load(),
                                                  ta::controlClockMs());
    // A new frame is asked for on every frame while blinking, so the phase keeps moving with no
    // other change.
    if (blinking)
        requestFrame();   // the phase follows the clock
    // m_blinkSwapped records whether the pairs are exchanged now, so each phase change swaps them
    // once, there or back.
    if (wantSwapped != m_blinkSwapped)
    {
        swapImages01();
        swapImages23();
        m_blinkSwapped = wantSwapped;
    }

    const float alpha = getCurrentAlpha();
    auto* surface = m_oglComponent.get();
    const bool textMode = (m_buttonFlags.load() & textModeFlag) != 0;
    const bool mainHasImage = m_mainTexture.getImage().isValid();

    if (! textMode && m_images[s].isValid())
    {
        m_mainTexture.m_dropAlpha = m_dropAlpha;
        if (mainHasImage)
        {
            m_mainTexture.bind (surface);
            setColour (m_stateColours[s].load().withMultipliedAlpha (alpha));
            renderStateImage();
        }
    }
    else
    {
        // Untextured fill; blending is enabled only when the fill is translucent.
        const auto fill = m_stateColours[s].load().withMultipliedAlpha (alpha);
        setCapability (GL_TEXTURE_2D, false);
        setCapability (GL_BLEND, fill.getAlpha() < 255);
        setColour (fill);
        fillRect (getLocalBoundsAtOrigin());
    }

    // The hover overlay is drawn only on an unlocked button with a main image; the argument is
    // true while the button is off.
    if (mainHasImage && ! isLocked())
        renderHoverOverlay (isOn() == 0);

    renderBorder();

    if (! m_showIcon[s])
    {
        // withAlpha replaces the alpha here, where the body colour above multiplies it.
        auto textColour = m_textColours[s].load().withAlpha (alpha);
        if (m_dimTextWhenLinked)
        {
            stepLevel (m_linkedHighlightFade, ! m_linkedHighlight.load(), 0.1f, 0.1f);
            m_linkedHighlightLevel = m_linkedHighlightFade.level;
            // Text alpha is (level + 1) / 2: level 1 gives full alpha, level 0 gives half.
            textColour = textColour.withAlpha ((m_linkedHighlightLevel + 1.0f) * 0.5f);
        }
        renderText (m_texts[s], &textColour);
    }
    else
    {
        renderStateIcon();
    }
}

void TaJuceButton::renderStateImage()
{
    const int s = isOn();
    // A texture id of 0 means no GL texture to draw; the offset index is clamped to 0 .. 3.
    if (m_mainTexture.textureId != 0)
        m_mainTexture.draw (getLocalBoundsAtOrigin() + m_imageOffsets[juce::jlimit (0, 3, s)]);
}

void TaJuceButton::renderStateIcon()
{
    const int s = juce::jlimit (0, 3, isOn());
    auto& icon = m_iconTextures[s];
    const auto image = icon.getImage();
    if (! image.isValid())
        return;

    const int w = getWidth(), h = getHeight(), iw = image.getWidth(), ih = image.getHeight();
    const int j = m_iconJustification[s];
    // Example: justification 6 (binary 0110) gives horizontal 2, right aligned with x = w - iw,
    // and vertical 1, top aligned with y = 0.
    const int horizontal = j & 3, vertical = (j >> 2) & 3;
    int x = horizontal == 2 ? w - iw : (horizontal == 1 ? 0 : (w - iw) / 2);
    int y = vertical == 2 ? h - ih : (vertical == 1 ? 0 : (h - ih) / 2);
    x += m_iconOffsets[s].x;
    y += m_iconOffsets[s].y;

    icon.bind (m_oglComponent.get());
    setColour (m_iconColours[s].load().withAlpha (getCurrentAlpha()));
    if (icon.textureId != 0)
        icon.draw ({ x, y, iw, ih });
}

//==============================================================================
void TaJuceButton::paintStateImage (juce::Graphics& g)
{
    const int s = isOn();
    // The software path falls back to image 0 when the state has no image of its own.
    const auto image = m_images[s].isValid() ? m_images[s] : m_images[0];
    if (image.isValid())
        g.drawImage (image, (getLocalBounds() + m_imageOffsets[s]).toFloat());
}

void TaJuceButton::paintStateIcon (juce::Graphics& g)
{
    const int s = isOn();
    const auto image = m_iconTextures[s].getImage();
    if (image.isValid())
    {
        g.setColour (m_iconColours[s].load());
        // The software path always centres the icon; m_iconJustification is used only by
        // renderStateIcon.
        g.drawImageAt (image, (getWidth() - image.getWidth()) / 2 + m_iconOffsets[s].x,
                       (getHeight() - image.getHeight()) / 2 + m_iconOffsets[s].y, true);
    }
}

void TaJuceButton::paint (juce::Graphics& g)
{
    const juce::ScopedLock lock (m_paintLock);
    const int s = isOn();
    if (s < 0 || s > 3)
        return;

    // The same image-or-fill choice as paintOgl, without the current alpha applied.
    if ((m_buttonFlags.load() & textModeFlag) == 0 && m_images[s].isValid())
    {
        g.setColour (m_stateColours[s].load());
        paintStateImage (g);
    }
    else
    {
        g.setColour (m_stateColours[s].load());
        g.fillRect (getLocalBounds());
    }

    if (m_drawBorder.load())
        paintBorder (g);

    if (m_showIcon[s])
        paintStateIcon (g);
    else
        paintText (g, m_texts[s], m_textColours[s].load());
}
