#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"

#include <vector>

/** A grip drawn in the lower right corner of a component: dragging it resizes a target
    component (its top left corner stays), through an optional constrainer.

    The grip answers the mouse only inside the triangle below the line from 3/4 of its height
    on the left edge to the top right corner. While the user drags, the owning editor hears
    resizeGripChanged (0) at the start and (1) at the end. Drag events are handled at most every
    100 ms; the release takes the last position when drag events were left out since. The
    target's new bounds repaint it, which asks for a frame. Message thread; paintOgl on the
    render thread.
*/
class TaJuceResizableCornerComponent : public TaOglChildComponent
{
public:
    TaJuceResizableCornerComponent (juce::Component* target, juce::ComponentBoundsConstrainer* constrainer = nullptr);
    ~TaJuceResizableCornerComponent() override;

    /** The triangle: false for a width of 0 or less, else y >= h - h/4 - (h * x)/w (each
        quotient truncated toward zero). Pure. */
    static bool isInGrip (int x, int y, int w, int h) noexcept;

    /** The line strips of the grip for a size: four pairs (light, dark), each from (x1, y1) to
        (x2, y2), in drawing order. Pure. */
    struct Stroke { juce::Point<int> from, to; juce::Colour colour; };
    static std::vector<Stroke> computeStrokes (int w, int h);

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceResizableCornerComponent"; }
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The millisecond counter that paces drag events (a seam for tests). */
    juce::uint32 (*m_millisecondCounter)() noexcept = &juce::Time::getMillisecondCounter;

    juce::WeakReference<juce::Component> m_target;
    juce::ComponentBoundsConstrainer* m_constrainer = nullptr;
    juce::Rectangle<int> m_boundsAtMouseDown;

private:
    void resizeTarget (juce::Rectangle<int> bounds);
    juce::Rectangle<int> boundsFor (const juce::MouseEvent& e) const;

    bool m_dragHandledOnce = false;
    bool m_dragSkipped = false;   // a drag event left out since the last one handled
    juce::uint32 m_lastDragMs = 0;

    JUCE_DECLARE_NON_COPYABLE (TaJuceResizableCornerComponent)
};
