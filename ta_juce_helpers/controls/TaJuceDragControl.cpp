/*
 * Implements a value control changed by dragging, by the wheel or by a typed number. Every edit
 * goes through setValue, which applies the optional limit clamp and then the wrap or stop at
 * getMaximumValue before the base control takes the value. A value change leads to
 * updateAppearance, which picks the state image and uploads the strip frame for the value only
 * when it differs from the frame already shown. beginGesture and endGesture bracket each edit and
 * notify listeners. Each notification is followed by a SafePointer check, so nothing touches a
 * control that was deleted meanwhile. paintOgl draws the texture or, in text mode, the parameter's
 * text, and paint does the same in software.
 */
#include "ta_juce_helpers/controls/TaJuceDragControl.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

using namespace juce::gl;

TaJuceDragControl::TaJuceDragControl (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControlWithHelpers (componentName)
{
    setName (componentName);
}

TaJuceDragControl::~TaJuceDragControl() = default;

//==============================================================================
void TaJuceDragControl::setSensitivity (float s)
{
    // The argument is scaled, so s = 1 gives the default m_sensitivity of 0.005.
    m_sensitivity = s * 0.005f;
}

int TaJuceDragControl::getImageState()
{
    const juce::ScopedLock lock (m_paintLock);
    // This reads m_images under m_paintLock because the setters change the images under it. State
    // 1 is used only when its image exists, so a control without a pressed image keeps image 0
    // during a gesture.
    return (m_gestureActive.load() && m_images[1].isValid()) ? 1 : 0;
}

juce::String TaJuceDragControl::getEditText()
{
    return m_editText;
}

void TaJuceDragControl::setConvertStringToParam (ConvertStringToParam converter)
{
    m_fnpConvertStringToParam = converter;
}

float TaJuceDragControl::getMaximumValue()
{
    if (m_continuous)
        return 1.0f;
    // Discrete example: 11 frames give 10 / 1000 = 0.01, the value of the last step. Strips of
    // more than 1001 frames are capped at 1.0.
    const int n = juce::jmin (m_numFrames - 1, 1000);
    return (float) n / 1000.0f;
}

//==============================================================================
float TaJuceDragControl::dragStepValue (float startValue, int dx, int dy, float sensitivity, bool continuous,
                                        float speedFactor) noexcept
{
    // The axis with the larger movement wins, and moving up (negative dy) raises the value.
    // Example: dx = 3 and dy = -5 give delta 5. With sensitivity 0.005, continuous mode and speed
    // 1, the value rises by 0.025. In discrete mode it rises by 0.0001.
    const int delta = std::abs (dy) > std::abs (dx) ? -dy : dx;
    const float multiplier = continuous ? 1.0f : 0.004f;
    return speedFactor * ((float) delta * sensitivity) * multiplier + startValue;
}

float TaJuceDragControl::wheelStepValue (float value, float deltaX, float deltaY, float sensitivity, bool continuous,
                                         float speedFactor) noexcept
{
    const double multiplier = continuous ? 1.0 : 0.004;
    // The wheel adds both axes and multiplies by 30. Example: deltaY 0.1 at sensitivity 0.005,
    // continuous mode and speed 1 adds 0.015.
    return value + speedFactor * ((deltaX + deltaY) * sensitivity) * (float) (multiplier * 30.0);
}

int TaJuceDragControl::frameIndexForValue (float value, int numFrames, bool continuous) noexcept
{
    // In continuous mode the index is value x frames truncated. Example: 0.5 with 10 frames gives
    // 5, while 1.0 gives 10, which the clamp below turns into 9.
    int k = continuous ? (int) ((float) numFrames * value) : ta::valueIndex (value);
    if (k >= numFrames)
        k = numFrames - 1;
    return k;
}

void TaJuceDragControl::setValue (float value, bool notify)
{
    // The order matters. The user limit applies only to notifying sets, and the editor's parameter
    // sync passes notify false. The maximum is applied next. With wrap-around, passing the top
    // gives 0 and going below 0 gives the maximum; without it, values over the maximum stop there.
    const float maximum = getMaximumValue();
    if (m_limitEnabled && notify)
        value = juce::jmax (m_minLimit, juce::jmin (m_maxLimit, value));
    if (value > maximum)
        value = m_wrapAround ? 0.0f : maximum;
    if (m_wrapAround && value < 0.0f)
        value = maximum;
    TaJuceControl::setValue (value, notify);
}

void TaJuceDragControl::beginGesture()
{
    // The flag is set before listeners are notified, so getImageState already reports the gesture.
    // appearanceChanged runs only if the control is still alive after the notification.
    m_gestureActive = true;
    juce::Component::SafePointer<juce::Component> self (this);
    notifyGestureStarted();
    if (self != nullptr)
        appearanceChanged();
}

void TaJuceDragControl::endGesture()
{
    m_gestureActive = false;
    juce::Component::SafePointer<juce::Component> self (this);
    notifyGestureEnded();
    if (self != nullptr)
        appearanceChanged();
}

void TaJuceDragControl::updateAppearance()
{
    selectImage (getImageState());
}

void TaJuceDragControl::selectImage (int state)
{
    if (! juce::isPositiveAndBelow (state, 4))
        return;

    const juce::ScopedLock lock (m_paintLock);
    if (! m_images[state].isValid())
        m_images[state] = m_images[0];   // stays set

    const auto& strip = m_images[state];
    if (! strip.isValid())
        return;

    // If neither the frame nor the strip changed, the texture upload is skipped. Image equality
    // compares the shared image data. m_shownFrame starts at -1, so the first call always uploads.
    const int k = frameIndexForValue (getValue(), m_numFrames, m_continuous);
    if (k == m_shownFrame && strip == m_shownStrip)
        return;   // the texture holds this frame already

    m_shownFrame = k;
    m_shownStrip = strip;
    m_mainTexture.setImage (ta::getImageStripFrame (strip, k, m_numFrames));
}

//==============================================================================
void TaJuceDragControl::mouseDown (const juce::MouseEvent& e)
{
    // These are recorded before any early return, so click pairing and sweeps see every press,
    // even on a locked or intercepted control.
    m_clickPairing.pressed (e);
    recordSweepStart (e);
    if (interceptMouseDown (e) || isLocked())
        return;

    juce::Component::SafePointer<juce::Component> self (this);
    beginGesture();
    if (self == nullptr)
        return;
    // A held reset modifier may set the default value here. The drag start is read after this, so
    // the drag continues from the reset value.
    resetToDefaultIfModifierHeld (e);
    if (self == nullptr)
        return;

    // Drag steps are relative to the previous event, not to the press. mouseDrag refreshes the
    // start value and the mouse position after every step.
    m_dragStartValue = getValue();
    m_lastMouseX = e.x;
    m_lastMouseY = e.y;
    if (m_dragEnabled)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void TaJuceDragControl::mouseDrag (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<juce::Component> self (this);
    TaJuceControl::mouseDrag (e);   // sweeps see the drag even when locked
    if (self == nullptr)
        return;

    if (interceptMouseDrag (e) || isLocked() || ! m_dragEnabled || isResetModifierHeld (e))
        return;

    const float v = dragStepValue (m_dragStartValue, e.x - m_lastMouseX, e.y - m_lastMouseY, m_sensitivity,
                                   m_continuous, getDragSpeedFactor (e));
    setValue (v, true);
    if (self == nullptr)
        return;

    // The value is read back instead of reusing v, because setValue may have clamped or wrapped
    // it. The next step must build on the value actually set.
    m_dragStartValue = getValue();
    m_lastMouseX = e.x;
    m_lastMouseY = e.y;
}

void TaJuceDragControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel is never passed on to the parent.
    if (interceptMouseDrag (e) || isLocked() || ! m_dragEnabled || isResetModifierHeld (e))
        return;

    juce::Component::SafePointer<juce::Component> self (this);
    // Each wheel move is a complete gesture of its own, begun and ended around a single setValue.
    beginGesture();
    if (self == nullptr)
        return;

    setValue (wheelStepValue (getValue(), wheel.deltaX, wheel.deltaY, m_sensitivity, m_continuous, getDragSpeedFactor (e)), true);
    if (self != nullptr)
        endGesture();
}

void TaJuceDragControl::mouseUp (const juce::MouseEvent& e)
{
    // The base sees the release first. Restoring the cursor and ending the gesture follow the same
    // lock and intercept conditions under which mouseDown began the gesture.
    TaJuceControl::mouseUp (e);
    if (interceptMouseUp (e) || isLocked())
        return;
    setMouseCursor (juce::MouseCursor::NormalCursor);

    juce::Component::SafePointer<juce::Component> self (this);
    endGesture();

    // JUCE calls mouseDoubleClick after this release when it paired the clicks itself.
    if (self != nullptr && m_clickPairing.isUnpairedDoubleClick (e))
        mouseDoubleClick (e);
}

void TaJuceDragControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (interceptMouseDown (e) || isLocked() || m_doubleClickDisabled)
        return;

    // Typed entry needs a converter. Without one, the double-click is logged and no gesture
    // begins.
    if (m_fnpConvertStringToParam == nullptr)
    {
        juce::Logger::writeToLog ("TaJuceDragControl::mouseDoubleClick warning: ignored as m_fnpConvertStringToParam not set for "
                                  + getName());
        return;
    }

    juce::Component::SafePointer<juce::Component> self (this);
    // The gesture begun here stays open through the whole edit, and modalTextEditorFinished ends
    // it.
    beginGesture();
    if (self != nullptr)
        showModalTextEditor (getEditText());
}

void TaJuceDragControl::setUpModalTextEditor()
{
    // The editor's text height is the texture font's height plus 2, or 11 px without a font. The
    // editor covers the control's screen bounds, kept inside the 1 px border when one is drawn.
    const int height = m_font != nullptr ? m_font->getHeight() + 2 : 11;

    auto bounds = getScreenBounds();
    if (m_drawBorder.load())
        bounds = bounds.reduced (1);
    m_modalTextEditor.setBounds (bounds);

    m_modalTextEditor.setColour (juce::TextEditor::textColourId, getTextColourOfFont());
    m_modalTextEditor.setColour (juce::TextEditor::backgroundColourId, m_editorBackgroundColour);
    const juce::Font font ("DejaVu Sans", (float) height, juce::Font::plain);
    m_modalTextEditor.setFont (font);
    m_modalTextEditor.applyFontToAllText (font);
    m_modalTextEditor.setCaretVisible (true);
    // A locked control opens the editor read-only, with all its text selected.
    m_modalTextEditor.setReadOnly (isLocked());
    m_modalTextEditor.setSelectAllWhenFocused (isLocked());
}

void TaJuceDragControl::modalTextEditorFinished (const juce::String& text)
{
    juce::Component::SafePointer<juce::Component> self (this);

    // Empty text changes nothing. Otherwise the converted value goes through setValue with its
    // limits. In both cases focus is restored, the border fades back to its resting colour and the
    // gesture ends.
    if (m_fnpConvertStringToParam != nullptr && text.isNotEmpty())
    {
        const float value = m_fnpConvertStringToParam (text);
        if (std::isfinite (value))
            setValue (value, true);   // a converter that found no finite number changes nothing
        if (self == nullptr)
            return;
    }

    focusGained (focusChangedDirectly);
    m_borderFade.fadeTo (m_borderColour, 100);   // the mouse may have left during the edit
    endGesture();
}

//==============================================================================
void TaJuceDragControl::mouseEnter (const juce::MouseEvent& e)
{
    // A locked control with hover highlighting off keeps the normal cursor and border, but the
    // base hover handling still runs.
    if (! (isLocked() && m_noHoverHighlight))
    {
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        m_borderFade.fadeTo (m_borderHoverColour, 100);
    }
    TaJuceControlWithHelpers::mouseEnter (e);
}

void TaJuceDragControl::mouseExit (const juce::MouseEvent& e)
{
    // Cursor and border are always restored on exit, whether or not the control is locked.
    setMouseCursor (juce::MouseCursor::NormalCursor);
    m_borderFade.fadeTo (m_borderColour, 100);
    TaJuceControlWithHelpers::mouseExit (e);
}

//==============================================================================
void TaJuceDragControl::paintOgl (juce::uint32)
{
    const int w = getWidth(), h = getHeight();
    // A control of zero size draws nothing, not even its border.
    if (w == 0 || h == 0)
        return;

    // The lock is held for the whole frame, because the setters change the images, texts and
    // overlay area under it.
    const juce::ScopedLock lock (m_paintLock);
    const auto bounds = getLocalBoundsAtOrigin();

    if (m_showParameterText.load())
    {
        const juce::Colour background = m_backgroundColour;
        // Texturing is switched off for the flat fill. It is switched off again after renderText,
        // because text is drawn through the texture fonts.
        setCapability (GL_TEXTURE_2D, false);
        fillRectColour (bounds, background);

        const int index = getParameterIndex();
        if (index != PARAMETER_INDEX_NONE)
            if (auto* processor = getProcessor())
                renderText (processor->getParameterText (index), nullptr);

        // A black layer of alpha 1 - current alpha dims the text while the control fades. This
        // layer is skipped over a fully transparent background.
        if (background.getAlpha() > 0)
        {
            setCapability (GL_TEXTURE_2D, false);
            fillRectColour (bounds, juce::Colours::black.withAlpha (1.0f - getCurrentAlpha()));
        }
    }
    else
    {
        m_mainTexture.bind (m_oglComponent.get());
        // The tint multiplies the texture colour, so white leaves the texture unchanged. The
        // control's current alpha fades it.
        const auto tint = m_useImageTint.load() ? m_imageTint.load() : juce::Colours::white;
        setColour (tint.withAlpha (getCurrentAlpha()));
        // A texture id of 0 means nothing has been uploaded yet, so only the draw is skipped.
        if (m_mainTexture.textureId != 0)
            m_mainTexture.draw (bounds);
        // The off overlay is used unless a gesture is running and the pressed image exists, the
        // same test as getImageState.
        renderHoverOverlay (! (m_gestureActive.load() && m_images[1].isValid()));
    }

    renderBorder();
}

// This is the software path and mirrors paintOgl. It draws the image the main texture holds, and
// it always draws the dimming layer, whatever the background.
void TaJuceDragControl::paint (juce::Graphics& g)
{
    if (m_showParameterText.load())
    {
        g.setColour (m_backgroundColour.load());
        g.fillRect (getLocalBounds());
        if (auto* processor = getProcessor())
            if (getParameterIndex() != PARAMETER_INDEX_NONE)
                paintText (g, processor->getParameterText (getParameterIndex()), getTextColourOfFont());
        g.setColour (juce::Colours::black.withAlpha (1.0f - getCurrentAlpha()));
        g.fillRect (getLocalBounds());
    }
    else
    {
        const auto tint = m_useImageTint.load() ? m_imageTint.load() : juce::Colours::white;
        g.setColour (tint.withAlpha (getCurrentAlpha()));
        const auto image = m_mainTexture.getImage();
        if (image.isValid())
            g.drawImage (image, getLocalBounds().toFloat());
    }
    paintBorder (g);
}
