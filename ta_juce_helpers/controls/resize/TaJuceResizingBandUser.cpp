/*
 * Turns drags on a corner grip into a new size for another component and, optionally, into two
 * size parameters. On press the band is placed over the requested size and shown. Each drag moves
 * the band to the rectangle from the component's top-left corner to the pointer, within the size
 * limits. On release the component takes that size, the band is hidden and the sizes are stored.
 * paintOgl draws the grip as a triangle whose grey fades with hover, counted in elapsed
 * control-clock steps.
 */
#include "ta_juce_helpers/controls/resize/TaJuceResizingBandUser.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"
#include "ta_juce_helpers/controls/resize/TaJuceResizingBand.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

using namespace juce::gl;

TaJuceResizingBandUser::TaJuceResizingBandUser (TaJuceResizingBand* band, juce::Component* resized, const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControlWithHelpers (componentName),
      m_band (band),
      m_resized (resized)
{
}

TaJuceResizingBandUser::~TaJuceResizingBandUser() = default;

void TaJuceResizingBandUser::setSizeLimits (int minimumWidth, int minimumHeight, int maximumWidth, int maximumHeight)
{
    m_minimumWidth = minimumWidth;
    m_minimumHeight = minimumHeight;
    m_maximumWidth = maximumWidth;
    m_maximumHeight = maximumHeight;
}

void TaJuceResizingBandUser::setSizeParameters (int widthIndex, int heightIndex, int widthSpan, int heightSpan)
{
    m_widthParameter = widthIndex;
    m_heightParameter = heightIndex;
    m_widthSpan = widthSpan;
    m_heightSpan = heightSpan;
}

void TaJuceResizingBandUser::constrainSize (juce::Rectangle<int>& bounds)
{
    // Because jmax is applied last, a minimum above the maximum wins. Example: limits 200..800
    // turn a width of 900 into 800 and a width of 50 into 200.
    bounds.setWidth (juce::jmax (m_minimumWidth, juce::jmin (m_maximumWidth, bounds.getWidth())));
    bounds.setHeight (juce::jmax (m_minimumHeight, juce::jmin (m_maximumHeight, bounds.getHeight())));
}

float TaJuceResizingBandUser::stepGripLevel (float level, bool hovered) noexcept
{
    return hovered ? juce::jmin (level + 0.03f, 0.6f) : juce::jmax (level - 0.02f, 0.0f);
}

juce::Rectangle<int> TaJuceResizingBandUser::dragRectangle (juce::Rectangle<int> component, juce::Point<int> pointer) noexcept
{
    // The pointer is kept from lying left of or above the component, so no size goes negative.
    // Example: component at (100, 100) with pointer (40, 300) gives width 0 and height 200.
    const int right = juce::jmax (pointer.x, component.getX());
    const int bottom = juce::jmax (pointer.y, component.getY());
    return { component.getX(), component.getY(), right - component.getX(), bottom - component.getY() };
}

bool TaJuceResizingBandUser::parameterValueForSize (int size, int span, float& value) noexcept
{
    // A span of 1 or less has no size to stand for: nothing is stored (never a division by 0).
    if (span <= 1)
        return false;
    // Example: a size of 500 with span 1001 gives 0.5. Any size past span - 1 gives 1.
    value = juce::jlimit (0.0f, 1.0f, (float) size / (float) (span - 1));
    return true;
}

//==============================================================================
void TaJuceResizingBandUser::paintOgl (juce::uint32)
{
    const int w = getWidth(), h = getHeight();

    // The grip fades in and out by elapsed time (60 steps a second on the control clock), and
    // asks for the next frame while it moves.
    const bool hovered = m_gripHover.load();
    const float before = m_gripLevel;
    // Each elapsed step is one stepGripLevel call. At 0.03 a step, the grip goes from 0 to 0.6 in
    // 20 steps, about a third of a second.
    for (int steps = m_gripClock.advanceTo (ta::controlClockMs()); steps > 0; --steps)
        m_gripLevel = stepGripLevel (m_gripLevel, hovered);
    // A frame is asked for while the level changed this frame or would change on the next step.
    // The requests stop once the level rests at 0 or 0.6.
    if (m_gripLevel != before || m_gripLevel != stepGripLevel (m_gripLevel, hovered))
        requestFrame();
    // The fade advances before this size check, so a zero-size grip still tracks hover.
    if (w < 1 || h < 1)
        return;

    // The grip never draws darker than 0.1 grey and reaches 0.7 at full hover.
    const float grey = juce::jmin (1.0f, m_gripLevel + 0.1f);
    setCapability (GL_TEXTURE_2D, false);
    setCapability (GL_BLEND, false);
    setColour (juce::Colour::fromFloatRGBA (grey, grey, grey, 1.0f));
    applyGLState();
    // One triangle covers the lower-right half. The lower-left and upper-right corners take the
    // grey, and the lower-right corner takes white.
    TaOglGL::glBegin (GL_TRIANGLES);
    addVertex (0.0f, (float) h);
    addVertex ((float) w, 0.0f);
    setColour (juce::Colours::white);
    addVertex ((float) w, (float) h);
    TaOglGL::glEnd();
}

void TaJuceResizingBandUser::mouseEnter (const juce::MouseEvent&)
{
    m_gripHover = true;
    m_gripClock.restart();
    requestFrame();
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
}

void TaJuceResizingBandUser::mouseExit (const juce::MouseEvent&)
{
    m_gripHover = false;
    m_gripClock.restart();
    requestFrame();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void TaJuceResizingBandUser::mouseDown (const juce::MouseEvent& e)
{
    auto* resized = m_resized.getComponent();
    if (resized == nullptr)
        return;

    // The pointer's offset within the grip, plus the component's size less the grip's, plus 2, is
    // clamped to the limits. The inner jmax keeps the range valid when the maximum is below the
    // minimum. Example: component 800 x 600, grip 20 x 20, press at (18, 18) gives 18 + 800 - 20 +
    // 2 = 800 wide.
    m_requestedWidth = juce::jlimit (m_minimumWidth, juce::jmax (m_minimumWidth, m_maximumWidth), e.x + resized->getWidth() - getWidth() + 2);
    m_requestedHeight = juce::jlimit (m_minimumHeight, juce::jmax (m_minimumHeight, m_maximumHeight), e.y + resized->getHeight() - getHeight() + 2);

    if (m_band != nullptr)
    {
        // The band is a window of its own, so its bounds are in screen coordinates: the requested
        // size at the component's screen position.
        m_band->setBounds (juce::Rectangle<int> (m_requestedWidth, m_requestedHeight) + resized->getScreenPosition());
        m_band->showBand();
    }
}

juce::Rectangle<int> TaJuceResizingBandUser::constrainedDragRectangle (const juce::MouseEvent& e)
{
    auto* resized = m_resized.getComponent();
    // Callers must have checked that the component still exists, as it is used here without a
    // check.
    auto r = dragRectangle (resized->getScreenBounds(), e.getScreenPosition());
    constrainSize (r);
    return r;
}

void TaJuceResizingBandUser::mouseDrag (const juce::MouseEvent& e)
{
    if (m_resized.getComponent() == nullptr)
        return;

    const auto r = constrainedDragRectangle (e);
    if (m_band != nullptr)
        m_band->setBounds (r);
    // During the drag only the band and the requested size change; the component is resized on
    // release.
    m_requestedWidth = r.getWidth();
    m_requestedHeight = r.getHeight();
}

void TaJuceResizingBandUser::mouseUp (const juce::MouseEvent& e)
{
    auto* resized = m_resized.getComponent();
    if (resized == nullptr)
        return;

    const auto r = constrainedDragRectangle (e);
    m_requestedWidth = r.getWidth();
    m_requestedHeight = r.getHeight();
    // The component keeps position 0, 0 in its parent and takes the final constrained size.
    resized->setBounds (0, 0, m_requestedWidth, m_requestedHeight);
    if (m_band != nullptr)
        m_band->hideBand();

    // Both indices must be set. By this point the component is already resized and the band
    // hidden.
    if (m_widthParameter == PARAMETER_INDEX_NONE || m_heightParameter == PARAMETER_INDEX_NONE)
        return;
    if (auto* processor = getProcessor())
    {
        float value = 0.0f;
        // Width and height are handled separately: one with a span of 1 or less is skipped while
        // the other is still stored.
        if (parameterValueForSize (m_requestedWidth, m_widthSpan, value))
            processor->setParameterValue (m_widthParameter, value, false);
        if (parameterValueForSize (m_requestedHeight, m_heightSpan, value))
            processor->setParameterValue (m_heightParameter, value, false);
    }
}
