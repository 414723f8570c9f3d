#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"

/** A control for looking at the drawing and the mouse path: each frame fills it with a colour
    that changes with the frame count and draws a dot at the pointer (white and transparent while
    pressed, black otherwise); a press is written to the log with its position. */
class TaJuceTestControl : public TaJuceButton
{
public:
    explicit TaJuceTestControl (const juce::String& componentName = {});
    ~TaJuceTestControl() override;

    /** The fill of the n-th frame: red and blue (n x 100) mod 256, green 0, alpha 0x32 (pure). */
    static juce::Colour fillForFrame (int frameCount) noexcept;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceTestControl"; }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    int m_paintCounter = 0;                        // render thread
    TaRelaxed<int> m_lastX { 0 }, m_lastY { 0 };
    TaRelaxed<bool> m_pressed { false };

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceTestControl)
};
