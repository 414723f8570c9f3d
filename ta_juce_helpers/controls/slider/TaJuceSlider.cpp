/*
 * Implements the slider. Pure static helpers turn pointer positions, wheel deltas and values into
 * new values, fill bars, thumb positions and thumb fade levels, and the member handlers feed them
 * the current track area and thumb size. resized derives m_trackArea from the bounds less half the
 * thumb at each end, and paintOgl, getTrackArea and thumbSize all work under m_paintLock. A press
 * opens a gesture, records the press position and sets the value. Each drag sets it again relative
 * to that press, release ends the gesture, and each wheel step is a gesture of its own. paintOgl
 * draws the background, the fill and the thumb, whose strength follows hover and the time since
 * the last interaction.
 */
#include "ta_juce_helpers/controls/slider/TaJuceSlider.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"
#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <atomic>
#include <cmath>
#include <limits>

using namespace juce::gl;

namespace
{
// Atomic because setLayoutDebugging writes it from any caller while paintOgl reads it on the
// render thread.
std::atomic<bool> layoutDebugging { false };
}

TaJuceSlider::TaJuceSlider (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControlWithHelpers (componentName)
{
    // Seeds the fade with the plain fill colour, the same colour mouseExit fades back to.
    m_fillFade.setColour (m_fillColour);
}

TaJuceSlider::~TaJuceSlider() = default;

void TaJuceSlider::setLayoutDebugging (bool on) noexcept
{
    layoutDebugging = on;
}

//==============================================================================
float TaJuceSlider::valueForPointer (int orientation, juce::Point<int> press, juce::Point<int> pointer, float f,
                                     int thumbWidth, int thumbHeight, juce::Rectangle<int> track) noexcept
{
    if (orientation == 0)
    {
        // A zero-width track would divide by zero, so NaN is handed to setValue instead.
        if (track.getWidth() <= 0)
            return std::numeric_limits<float>::quiet_NaN();
        // Movement is scaled relative to the press point. With press x 50, pointer 70 and factor
        // 0.25, pos is 55.
        const float pos = (float) press.x + (float) (pointer.x - press.x) * f;
        // The track starts thumbWidth/2 into the bounds, so subtracting it maps the track start to
        // 0. With pos 55, thumb 10 and width 100, the value is 0.5.
        return (pos - (float) (thumbWidth / 2)) / (float) track.getWidth();
    }

    if (track.getHeight() <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    const float pos = (float) press.y + (float) (pointer.y - press.y) * f;
    // Vertical values grow upward. With height 200, thumb 20 and pos 110, the value is 1 - 100/200
    // = 0.5.
    return 1.0f - (pos - (float) (thumbHeight / 2)) / (float) track.getHeight();
}

float TaJuceSlider::valueForWheel (int orientation, float value, float f, float deltaX, float deltaY,
                                   juce::Rectangle<int> track) noexcept
{
    const int length = orientation == 0 ? track.getWidth() : track.getHeight();
    if (length <= 0)
        return value;
    // Each wheel delta moves 35 pixels' worth along the track, with no clamping here. For example,
    // deltaY 0.1, factor 1 and length 350 add 0.01.
    return value + f * 35.0f * (orientation == 0 ? deltaX : deltaY) / (float) length;
}

juce::Rectangle<int> TaJuceSlider::fillArea (int orientation, float value, bool inverted, bool centreMode,
                                             juce::Rectangle<int> track) noexcept
{
    const int w = track.getWidth(), h = track.getHeight();
    if (orientation == 0)
    {
        // Truncated toward zero. With width 100 and value 0.3: at is 30, the normal bar is 0..30,
        // centre mode gives 30..50, and inverted gives 30..100.
        const int at = (int) ((float) w * value);
        int from = 0, to = at;
        if (centreMode)
        {
            from = juce::jmin (w / 2, at);
            to = juce::jmax (w / 2, at);
        }
        else if (inverted)
        {
            from = at;
            to = w;
        }
        return { track.getX() + from, track.getY(), to - from, h };
    }

    // Measured from the top. With height 200 and value 0.25: at is 150, the normal bar is
    // 150..200, inverted gives 0..150, and centre mode gives 100..150.
    const int at = (int) ((1.0f - value) * (float) h);
    int from = at, to = h;
    if (centreMode)
    {
        from = juce::jmin (h / 2, at);
        to = juce::jmax (h / 2, at);
    }
    else if (inverted)
    {
        from = 0;
        to = at;
    }
    return { track.getX(), track.getY() + from, w, to - from };
}

juce::Point<int> TaJuceSlider::thumbPosition (int orientation, float value, juce::Rectangle<int> track, juce::Point<int> offset) noexcept
{
    if (orientation == 0)
        return juce::Point<int> ((int) ((float) (track.getWidth() - 1) * value), 0) + offset;
    return juce::Point<int> (0, (int) ((float) (track.getHeight() - 1) * (1.0f - value))) + offset;
}

float TaJuceSlider::thumbLevel (juce::int64 msSinceInteraction) noexcept
{
    // After 150 ms the level is 1 - 100/200 = 0.5. Up to 50 ms it clamps to 1, and from 250 ms on
    // it is 0.
    return juce::jlimit (0.0f, 1.0f, 1.0f - (float) (msSinceInteraction - 50) / 200.0f);
}

//==============================================================================
juce::Point<int> TaJuceSlider::thumbSize() const
{
    // Image 0 is read under the same lock paintOgl holds while it draws.
    const juce::ScopedLock lock (m_paintLock);
    return { m_images[0].getWidth(), m_images[0].getHeight() };
}

juce::Rectangle<int> TaJuceSlider::getTrackArea() const
{
    const juce::ScopedLock lock (m_paintLock);
    return m_trackArea;
}

void TaJuceSlider::setTrack (juce::Rectangle<int> track, bool takeOrientation)
{
    // A square track counts as vertical.
    if (takeOrientation)
        m_orientation = track.getHeight() >= track.getWidth() ? 1 : 0;

    const auto thumb = thumbSize();
    // A track at (100, 20, 200, 10) with a thumb 16 wide gives bounds of (92, 20, 216, 10), and
    // resized then yields the local track (8, 0, 200, 10).
    if (m_orientation == 0)
        setBoundsLocked ({ track.getX() - thumb.x / 2, track.getY(), track.getWidth() + 2 * (thumb.x / 2), track.getHeight() });
    else
        setBoundsLocked ({ track.getX(), track.getY() - thumb.y / 2, track.getWidth(), track.getHeight() + 2 * (thumb.y / 2) });
    // Recomputes m_trackArea at once from the new bounds and orientation.
    resized();
}

void TaJuceSlider::resized()
{
    const auto thumb = thumbSize();
    const int w = getWidth(), h = getHeight();
    const juce::ScopedLock lock (m_paintLock);
    // jmax keeps the track from going negative when the bounds are narrower than the thumb. Width
    // 10 with thumb 16 gives 0, and valueForPointer then returns NaN.
    if (m_orientation == 0)
        m_trackArea = { thumb.x / 2, 0, juce::jmax (0, w - 2 * (thumb.x / 2)), juce::jmax (0, h) };
    else
        m_trackArea = { 0, thumb.y / 2, juce::jmax (0, w), juce::jmax (0, h - 2 * (thumb.y / 2)) };
}

//==============================================================================
void TaJuceSlider::setValueFromPointer (const juce::MouseEvent& e)
{
    const auto thumb = thumbSize();
    const float value = valueForPointer (m_orientation, m_pressPosition, e.getPosition(), getDragSpeedFactor (e),
                                         thumb.x, thumb.y, getTrackArea());
    // A notifying setValue may run listeners that delete this slider, so the SafePointer is
    // checked before any member is touched again.
    juce::Component::SafePointer<juce::Component> self (this);
    setValue (value, true);
    if (self == nullptr)
        return;

    // An unbound slider with a second parameter uses that parameter's default as its own value
    // when the reset modifier is held.
    if (getParameterIndex() == PARAMETER_INDEX_NONE && m_secondParameterIndex != PARAMETER_INDEX_NONE)
    {
        if (isResetModifierHeld (e))
            if (auto* processor = getProcessor())
                setValue (processor->getParamRecord (m_secondParameterIndex).defaultValue.load(), true);
    }
    else
    {
        resetToDefaultIfModifierHeld (e);
    }
}

void TaJuceSlider::mouseDown (const juce::MouseEvent& e)
{
    // Recorded before the interception and lock checks, so even an ignored press starts a sweep.
    recordSweepStart (e);
    if (interceptMouseDown (e) || isLocked())
        return;

    juce::Component::SafePointer<juce::Component> self (this);
    // The gesture opens before the first setValue, so every change from press to release falls
    // inside it.
    beginGesture();
    if (self == nullptr)
        return;
    // Stored before setValueFromPointer uses it as the origin. On the press itself pointer equals
    // press, so the value jumps straight to the pointer whatever the speed factor.
    m_pressPosition = e.getPosition();
    setValueFromPointer (e);
}

void TaJuceSlider::mouseDrag (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<juce::Component> self (this);
    // The base drag handling runs first and may delete the slider, hence the check that follows.
    TaJuceControl::mouseDrag (e);
    if (self == nullptr || interceptMouseDrag (e) || isLocked())
        return;
    setValueFromPointer (e);
}

void TaJuceSlider::mouseUp (const juce::MouseEvent& e)
{
    if (interceptMouseUp (e) || isLocked())
        return;
    endGesture();
}

void TaJuceSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (interceptMouseDown (e) || isLocked())
        return;

    juce::Component::SafePointer<juce::Component> self (this);
    beginGesture();
    if (self == nullptr)
        return;
    // One wheel step is a complete gesture: begin, set, end.
    setValue (valueForWheel (m_orientation, getValue(), getDragSpeedFactor (e), wheel.deltaX, wheel.deltaY, getTrackArea()), true);
    if (self != nullptr)
        endGesture();
}

void TaJuceSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<juce::Component> self (this);
    TaJuceControl::mouseEnter (e);   // hover listeners, the bound parameter shown
    if (self == nullptr)
        return;

    // Read by paintOgl on the render thread to hold the thumb at full strength.
    m_sliderHover = true;
    if (! m_noHoverHighlight)
        m_fillFade.fadeTo (ta::lightenColour (m_fillColour), 100);
    requestFrame();   // the thumb shows at full, the fill fades

    // TaJuceControl::mouseEnter shows the bound parameter, so only the second parameter needs
    // showing here.
    if (getParameterIndex() == PARAMETER_INDEX_NONE && m_secondParameterIndex != PARAMETER_INDEX_NONE)
        if (auto* editor = getEditorBase())
            editor->showParameterValue (m_secondParameterIndex);
}

void TaJuceSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<juce::Component> self (this);
    TaJuceControl::mouseExit (e);
    if (self == nullptr)
        return;

    m_sliderHover = false;
    if (! m_noHoverHighlight)
        m_fillFade.fadeTo (m_fillColour, 100);
    // A frame is needed so paintOgl starts the thumb fade and the fill fades back.
    requestFrame();
}

//==============================================================================
void TaJuceSlider::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);
    // A component without area draws nothing.
    if (getWidth() < 1 || getHeight() < 1)
        return;

    // Read once so the background, fill and thumb all agree on the value.
    const float value = getValue();
    const auto track = m_trackArea;
    setCapability (GL_TEXTURE_2D, false);

    if (m_showBackground)
    {
        auto colour = m_backgroundStart;
        // A transparent end colour means a flat colour; otherwise the colour moves toward the end
        // colour as the value rises.
        if (! m_backgroundEnd.isTransparent())
            colour = colour.interpolatedWith (m_backgroundEnd, value);
        fillRectColour (track, colour);
    }

    if (m_showFill)
    {
        auto colour = currentColourOf (m_fillFade);
        if (! m_fillEndColour.isTransparent())
            colour = colour.interpolatedWith (m_fillEndColour, value);
        fillRectColour (fillArea (m_orientation, value, m_inverted, m_centreMode, track), colour);
    }

    // The thumb: full while hovered, then fading.
    const auto now = ta::controlClockMs();
    float level = 1.0f;
    // While the slider is hovered and unlocked, the timestamp tracks now, so the fade starts when
    // the pointer leaves or the slider locks.
    if (m_sliderHover.load() && ! isLocked())
    {
        m_lastInteractionMs = now;
    }
    else
    {
        // Once the level reaches 0, the timestamp is reset to 0. Later frames then see a huge gap
        // and stay at 0 without requesting more frames; the initial 0 also starts the thumb faded.
        level = thumbLevel (now - m_lastInteractionMs);
        if (level <= 0.0f)
            m_lastInteractionMs = 0;
        else
            requestFrame();   // the thumb still fades
    }

    const juce::Point<int> size (m_images[0].getWidth(), m_images[0].getHeight());
    const auto thumb = thumbPosition (m_orientation, value, track, m_thumbOffset);
    if (size.x > 0 && size.y > 0)
    {
        // Blending goes from m_thumbColour at level 0 to m_thumbColour2 at level 1. Otherwise
        // alpha runs between the minimum and maximum: with 0.5 and 1 at level 0.5, it is 0.75
        // times the current alpha.
        const auto colour = m_blendThumbColours
                                ? m_thumbColour.interpolatedWith (m_thumbColour2, level)
                                : m_thumbColour.withAlpha (getCurrentAlpha() * (m_thumbAlphaMinimum + (m_thumbAlphaMaximum - m_thumbAlphaMinimum) * level));
        m_mainTexture.bind (m_oglComponent.get());
        // A texture id of 0 means nothing is bound, so drawing is skipped.
        if (m_mainTexture.textureId != 0)
        {
            setColour (colour);
            setCapability (GL_TEXTURE_2D, true);
            applyGLState();
            m_mainTexture.draw ({ thumb.x, thumb.y, size.x, size.y });
        }
    }

    if (layoutDebugging.load())
        drawLayoutDebugging (track, thumb, size);
}

// Tints the whole bounds red and the track yellow, then draws a red cross at the thumb centre: 200
// pixels to the left and 50 above and below.
void TaJuceSlider::drawLayoutDebugging (juce::Rectangle<int> track, juce::Point<int> thumb, juce::Point<int> size)
{
    setCapability (GL_TEXTURE_2D, false);
    fillRectColour (getLocalBoundsAtOrigin(), juce::Colours::red.withAlpha ((juce::uint8) 64));
    fillRectColour (track, juce::Colours::yellow.withAlpha ((juce::uint8) 64));
    const auto centre = thumb + size / 2;
    setColour (juce::Colours::red);
    drawLine ({ centre.x - 200, centre.y }, centre);
    drawLine ({ centre.x, centre.y - 50 }, { centre.x, centre.y + 50 });
}
