#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

/** Push, toggle, radio, stepping and momentary button with per-state colours, texts, images and
    icons. The state (0 off, 1 on) chooses what is drawn; states 2 and 3 hold the hover overlay
    images.

    A click toggles the value (0 <-> 1), sets the radio value onValueIndex / 1000, or steps
    through the grid indexes m_stepFirst..m_stepLast; a momentary button returns to 0 when the
    gesture ends. Threads: see TaJuceControlWithHelpers; paintOgl holds m_paintLock throughout.
*/
class TaJuceButton : public TaJuceControlWithHelpers
{
public:
    explicit TaJuceButton (const juce::String& componentName = {});
    ~TaJuceButton() override;

    enum Flags : juce::uint8
    {
        momentaryFlag = 1,   // the value returns to 0 at gesture end
        textModeFlag = 2     // set by setText when there is no image 0
    };

    //==============================================================================
    /** 1 when on, else 0: with onValueIndex -1 any value other than 0 is on, otherwise the
        value whose grid index equals onValueIndex. Any thread. */
    virtual int isOn() const;
    /** Fill or image tint of state 0-3, or of all four with state 4. */
    virtual void setStateColour (const juce::Colour& colour, int state);
    virtual void renderStateImage();
    virtual void renderStateIcon();
    virtual void paintStateImage (juce::Graphics& g);
    virtual void paintStateIcon (juce::Graphics& g);

    /** Caption of state 0-3, or of all four with state 4; the text-mode flag follows whether
        image 0 is missing. Waits until the button is not being drawn. */
    void setText (const juce::String& text, int state);
    void setTextColour (const juce::Colour& colour, int state);
    /** The state-0 caption. */
    juce::String getText() const;
    juce::String getText (int state) const;
    /** Icon image of state 0-3, or of all four with state 4. */
    void setIcon (const juce::Image& icon, int state);
    void setMomentary (bool momentary);
    bool isTextMode() const noexcept        { return (m_buttonFlags.load() & textModeFlag) != 0; }

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override     { return "TaJuceButton"; }
    void endGesture() override;
    void valueChanged() override            { updateAppearance(); }
    void lockStateChanged() override        { updateAppearance(); }
    void updateAppearance() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    TaRelaxed<juce::uint8> m_buttonFlags { 0 };
    TaJuceAtomicColour m_stateColours[4] { juce::Colours::white, juce::Colours::white,
                                           juce::Colours::transparentBlack, juce::Colours::transparentBlack };
    TaJuceAtomicColour m_textColours[4] { juce::Colours::white, juce::Colours::white,
                                          juce::Colours::transparentBlack, juce::Colours::transparentBlack };
    TaJuceAtomicColour m_iconColours[4];
    juce::String m_texts[4];                        // under m_paintLock
    TaRelaxed<int> onValueIndex { -1 };
    bool m_radioCanTurnOff = false;
    int m_stepFirst = 0, m_stepLast = 0;
    juce::String m_clickUrl;
    TaOglComponentTexture m_iconTextures[4];
    // Placement of icons and images: set before the button is shown or under m_paintLock.
    juce::Point<int> m_iconOffsets[4];
    juce::Point<int> m_imageOffsets[4];
    int m_iconJustification[4] {};                  // bits 0-1: 0 centre, 1 left, 2 right; bits 2-3: 0 centre, 1 top, 2 bottom
    bool m_showIcon[4] {};
    TaRelaxed<int> m_blinkPeriodMs { 0 };
    TaRelaxed<bool> m_blinking { false };           // set it, then requestFrame: frames follow while it blinks
    bool m_blinkSwapped = false;                    // under m_paintLock
    TaRelaxed<float> m_blinkDuty { 0.5f };
    TaRelaxed<bool> m_linkedHighlight { false };
    float m_linkedHighlightLevel = 1.0f;            // render thread (steps of 0.1, 60 a second)

    /** Whether the blink phase at 'nowMs' shows the images exchanged; a period of 0 or less
        never blinks. */
    static bool isBlinkPhaseSwapped (bool blinking, int periodMs, float duty, juce::int64 nowMs) noexcept;

private:
    SteppedLevel m_linkedHighlightFade { 1.0f, true, {} };   // render thread

    JUCE_DECLARE_NON_COPYABLE (TaJuceButton)
};
