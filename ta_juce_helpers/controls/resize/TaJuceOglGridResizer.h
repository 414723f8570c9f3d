#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"
#include "ta_juce_helpers/opengl/grid/TaJuceGridResizer.h"

/** The grid resizer drawn on the OpenGL surface and bound to a parameter: dragging it moves
    the boundary between its neighbours as the plain resizer does, and on release the control
    stores the new boundary in its parameter: the relative position along its orientation when
    the resizer is proportional, else the computed size of the row or column after it (as a
    choice, min (size, 1000) / 1000). It fills itself in its colour, brighter while hovered.
    Message thread; paintOgl on the render thread. */
class TaJuceOglGridResizer : public TaJuceGridResizer,
                             public TaJuceControlWithHelpers
{
public:
    explicit TaJuceOglGridResizer (int orientation, const juce::String& componentName = "TaJuceOglGridResizer");
    ~TaJuceOglGridResizer() override;

    /** Stores the boundary in the parameter (nothing unless visible with a size of at least
        1 x 1 and with neighbours of a size). */
    void updateParameterFromGrid();
    /** updateParameterFromGrid of every child of the parent that is one of these, in child
        order. */
    static void refreshOglGridResizers (juce::Component* parent);

    /** The hover level after one frame: + 0.02 up to 0.3 while hovered, - 0.03 down to 0 (pure). */
    static float stepHoverLevel (float level, bool hovered) noexcept;

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    void paint (juce::Graphics& g) override        { TaJuceGridResizer::paint (g); }
    juce::String getTypeName() override            { return "TaJuceOglGridResizer"; }
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent&) override {}
    void setVisible (bool shouldBeVisible) override;
    void parentHierarchyChanged() override;

    TaJuceAtomicColour m_fillColour { juce::Colour ((juce::uint8) 60, (juce::uint8) 60, (juce::uint8) 60) };
    float m_hoverLevel = 0.0f;                     // render thread

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceOglGridResizer)
};
