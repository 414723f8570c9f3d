#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceColourFade.h"

/** A text that appears in its state's colour and, after the state's hold time, fades out over
    100 ms; a click dismisses it. Times come from the control clock (ta::controlClockMs).
    Message thread; paintOgl on the render thread, both under the label's lock. Frames: showing
    a text or changing the state asks for one; the editors' ticks poll for the end of the hold
    (hasNewContent), and the fade asks for its frames while it runs. */
class TaJuceNotificationLabel : public TaJuceButton
{
public:
    explicit TaJuceNotificationLabel (const juce::String& componentName = {});
    ~TaJuceNotificationLabel() override;

    /** Shows a text (all four states): text mode, painting outside its bounds allowed, shown
        now in state 0, its colour set at once. */
    void showText (const juce::String& text);
    /** The state whose colour and hold time apply (0..3). */
    void setStateIndex (int state);

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceNotificationLabel"; }
    void mouseUp (const juce::MouseEvent& e) override;
    /** True once a held text's hold time has passed and its fade has not started yet. */
    bool hasNewContent() override;

    juce::Colour m_labelColours[4] { juce::Colours::white, juce::Colours::white, juce::Colours::white, juce::Colours::white };
    TaJuceColourFade m_fade;
    int m_stateIndex = 0;
    juce::int64 m_showTimeMs = -1;                // -1: nothing shown
    int m_holdTimeMs[4] { -1, -1, -1, -1 };       // -1: held for ever
    juce::CriticalSection m_labelLock;

private:
    bool holdHasPassed() const;   // under m_labelLock

    JUCE_DECLARE_NON_COPYABLE (TaJuceNotificationLabel)
};
