#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"
#include "ta_juce_helpers/opengl/TaOglStepClock.h"

class TaJuceResizingBand;

/** The grip in an editor's bottom right corner that resizes a component (normally the editor):
    while it is dragged a band shows the future size; on release the component takes that size
    at (0, 0) and, when both are set, two parameters store it (value x (span - 1) is the size),
    so that the size is restored with the plug-in's state. The grip shades in while hovered.
    Message thread; paintOgl on the render thread. */
class TaJuceResizingBandUser : public TaJuceControlWithHelpers
{
public:
    TaJuceResizingBandUser (TaJuceResizingBand* band, juce::Component* resized, const juce::String& componentName = "TaJuceResizingBandUser");
    ~TaJuceResizingBandUser() override;

    /** Width limited to minimum..maximum width, then the height (the maximum first). */
    virtual void constrainSize (juce::Rectangle<int>& bounds);

    /** The grip level after one step (60 a second): + 0.03 up to 0.6 while hovered, - 0.02 down to 0 (pure). */
    static float stepGripLevel (float level, bool hovered) noexcept;
    /** The rectangle from a component's top left corner to the pointer, the pointer kept from
        giving a negative size (screen coordinates; pure). */
    static juce::Rectangle<int> dragRectangle (juce::Rectangle<int> componentScreenBounds, juce::Point<int> pointer) noexcept;
    /** The parameter value that stores a size for a span: size / (span - 1) limited to 0..1;
        false (nothing to store) for a span of 1 or less (pure). */
    static bool parameterValueForSize (int size, int span, float& value) noexcept;

    void setSizeLimits (int minimumWidth, int minimumHeight, int maximumWidth, int maximumHeight);
    void setSizeParameters (int widthIndex, int heightIndex, int widthSpan, int heightSpan);
    juce::Point<int> getRequestedSize() const noexcept   { return { m_requestedWidth, m_requestedHeight }; }

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceResizingBandUser"; }
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    TaJuceResizingBand* m_band;
    juce::Component::SafePointer<juce::Component> m_resized;
    int m_minimumWidth = 100, m_minimumHeight = 100, m_maximumWidth = 4000, m_maximumHeight = 4000;
    int m_requestedWidth = 0, m_requestedHeight = 0;
    TaRelaxed<bool> m_gripHover { false };
    float m_gripLevel = 0.0f;                     // render thread
    TaOglStepClock m_gripClock;                   // steps of the grip's fade
    int m_widthParameter = PARAMETER_INDEX_NONE, m_heightParameter = PARAMETER_INDEX_NONE;
    int m_widthSpan = 0, m_heightSpan = 0;

private:
    juce::Rectangle<int> constrainedDragRectangle (const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE (TaJuceResizingBandUser)
};
