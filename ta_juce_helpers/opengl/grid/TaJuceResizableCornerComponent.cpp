/*
 * A corner grip drawn with OpenGL that resizes a target component. Hits and strokes come from two
 * pure functions of the grip's size. A drag sets the target's size to its bounds at mouse down
 * plus the pointer's travel. Drags are paced to one per 100 ms and the release applies a skipped
 * one. Each resize runs under the render lock through the constrainer, else the target's
 * positioner, else setBounds.
 */
#include "ta_juce_helpers/opengl/grid/TaJuceResizableCornerComponent.h"

#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"

using namespace juce::gl;

TaJuceResizableCornerComponent::TaJuceResizableCornerComponent (juce::Component* target,
                                                                juce::ComponentBoundsConstrainer* constrainer)
    : juce::Component ("TaJuceResizableCornerComponent"),
      TaOglChildComponent ("TaJuceResizableCornerComponent"),
      m_target (target),
      m_constrainer (constrainer)
{
    setRepaintsOnMouseActivity (false);
}

TaJuceResizableCornerComponent::~TaJuceResizableCornerComponent() = default;

bool TaJuceResizableCornerComponent::isInGrip (int x, int y, int w, int h) noexcept
{
    if (w <= 0)
        return false;
    // The 64-bit product avoids overflow; e.g. w = h = 40 gives y >= 30 at x = 0, y >= 10 at x =
    // 20 and y >= -10 at x = 40.
    return y >= h - h / 4 - (int) (((juce::int64) h * x) / w);
}

std::vector<TaJuceResizableCornerComponent::Stroke> TaJuceResizableCornerComponent::computeStrokes (int w, int h)
{
    const juce::Colour light ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 255);
    const juce::Colour dark ((juce::uint8) 80, (juce::uint8) 80, (juce::uint8) 80, (juce::uint8) 255);
    // Offset of each dark line from its light one: 7.5% of the shorter side, 3 pixels for 40 by
    // 40.
    const float g = 0.075f * (float) juce::jmin (w, h);

    std::vector<Stroke> strokes;
    // d takes 0, 0.3, 0.6 and about 0.9, so four pairs; each line runs from the bottom edge to the
    // right edge, ending one pixel past both.
    for (float d = 0.0f; d < 1.0f; d += 0.3f)
    {
        strokes.push_back ({ { (int) (d * (float) w), h + 1 }, { w + 1, (int) (d * (float) h) }, light });
        strokes.push_back ({ { (int) (d * (float) w + g), h + 1 }, { w + 1, (int) (d * (float) h + g) }, dark });
    }
    return strokes;
}

bool TaJuceResizableCornerComponent::hitTest (int x, int y)
{
    return isInGrip (x, y, getWidth(), getHeight());
}

void TaJuceResizableCornerComponent::paintOgl (juce::uint32)
{
    setCapability (GL_TEXTURE_2D, false);
    for (const auto& stroke : computeStrokes (getWidth(), getHeight()))
    {
        setColour (stroke.colour);
        drawLine (stroke.from, stroke.to);
    }
}

void TaJuceResizableCornerComponent::mouseDown (const juce::MouseEvent&)
{
    auto* target = m_target.get();
    if (target == nullptr)
        return;

    if (auto* editor = m_editor.get())
        editor->resizeGripChanged (0);

    // Every drag measures from these bounds, so rounding does not accumulate between drags.
    m_boundsAtMouseDown = target->getBounds();
    // Lets the first drag of a press through the 100 ms pacing.
    m_dragHandledOnce = false;
    if (m_constrainer != nullptr)
        m_constrainer->resizeStart();
}

void TaJuceResizableCornerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (m_target.get() == nullptr)
        return;

    const auto now = m_millisecondCounter();
    // Unsigned subtraction keeps the interval right across a wrap of the counter.
    if (m_dragHandledOnce && now - m_lastDragMs < 100)
    {
        m_dragSkipped = true;
        return;
    }
    m_dragHandledOnce = true;
    m_lastDragMs = now;

    resizeTarget (boundsFor (e));
    m_dragSkipped = false;
}

juce::Rectangle<int> TaJuceResizableCornerComponent::boundsFor (const juce::MouseEvent& e) const
{
    auto bounds = m_boundsAtMouseDown;
    // The pointer's travel since the press, rounded, is added to the width and height.
    bounds.setSize (bounds.getWidth() + juce::roundToInt (e.position.x - e.mouseDownPosition.x),
                    bounds.getHeight() + juce::roundToInt (e.position.y - e.mouseDownPosition.y));
    return bounds;
}

void TaJuceResizableCornerComponent::mouseUp (const juce::MouseEvent& e)
{
    // The last drag events may have come within 100 ms of the one handled: the release takes
    // the size where the pointer stopped.
    if (m_dragSkipped)
        resizeTarget (boundsFor (e));
    m_dragSkipped = false;

    if (auto* editor = m_editor.get())
        editor->resizeGripChanged (1);
    if (m_constrainer != nullptr)
        m_constrainer->resizeEnd();
}

void TaJuceResizableCornerComponent::resizeTarget (juce::Rectangle<int> bounds)
{
    auto* target = m_target.get();
    if (target == nullptr)
        return;

    // Bounds of drawn components change between two frames.
    const TaOglScopedRenderLock lock (*this);

    // The flags stretch only bottom and right, so the constrainer keeps the top left corner where
    // it is.
    if (m_constrainer != nullptr)
        m_constrainer->setBoundsForComponent (target, bounds, false, false, true, true);
    else if (auto* positioner = target->getPositioner())
        positioner->applyNewBounds (bounds);
    else
        target->setBounds (bounds);
}
