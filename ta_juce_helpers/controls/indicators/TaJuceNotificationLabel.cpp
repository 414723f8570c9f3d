/*
 * Runs a notification text's life. showText stamps the control-clock time and resets to state 0,
 * all under m_labelLock. hasNewContent lets the editors' polling notice when the state's hold has
 * passed. The next paintOgl then starts a 100 ms fade to transparent and clears the stamp.
 * setStateIndex chooses which colour and hold time apply, and a click dismisses the text by
 * showing an empty one.
 */
#include "ta_juce_helpers/controls/indicators/TaJuceNotificationLabel.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"

TaJuceNotificationLabel::TaJuceNotificationLabel (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceButton (componentName)
{
    // Polling is on so that the editors' ticks call hasNewContent, which is how the end of a hold
    // gets a frame.
    setPolledForContent (true);
}

TaJuceNotificationLabel::~TaJuceNotificationLabel() = default;

void TaJuceNotificationLabel::showText (const juce::String& text)
{
    setText (text, 4);
    const juce::ScopedLock lock (m_labelLock);
    m_buttonFlags = (juce::uint8) (m_buttonFlags.load() | textModeFlag);
    setPaintingIsUnclipped (true);
    m_showTimeMs = ta::controlClockMs();
    m_stateIndex = 0;
    m_fade.setColour (m_labelColours[0]);
    requestFrame();
}

void TaJuceNotificationLabel::setStateIndex (int state)
{
    const juce::ScopedLock lock (m_labelLock);
    // Out-of-range states are clamped: 7 becomes 3 and -1 becomes 0.
    const int index = juce::jlimit (0, 3, state);
    if (index == m_stateIndex)
        return;
    m_stateIndex = index;
    requestFrame();   // its hold time may have passed already
}

bool TaJuceNotificationLabel::holdHasPassed() const
{
    const int hold = m_holdTimeMs[m_stateIndex];
    // Worked: shown at 1000 ms with a 500 ms hold, this is true from 1501 ms on; a hold or stamp
    // of -1 means the hold never ends.
    return hold != -1 && m_showTimeMs != -1 && m_showTimeMs + hold < ta::controlClockMs();
}

bool TaJuceNotificationLabel::hasNewContent()
{
    const juce::ScopedLock lock (m_labelLock);
    return holdHasPassed();
}

void TaJuceNotificationLabel::mouseUp (const juce::MouseEvent& e)
{
    // The safe pointer lets the base mouseUp be skipped if this component was deleted during
    // showText.
    juce::Component::SafePointer<juce::Component> self (this);
    showText ({});   // dismissed
    if (self != nullptr)
        TaJuceButton::mouseUp (e);
}

void TaJuceNotificationLabel::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_labelLock);
    if (getWidth() < 1 || getHeight() < 1)
        return;

    // The end of the hold is found by the editors' ticks (hasNewContent); the fade then asks
    // for its frames while it runs.
    if (holdHasPassed())
    {
        m_fade.fadeTo (m_labelColours[m_stateIndex].withAlpha ((juce::uint8) 0), 100);
        // Clearing the stamp makes holdHasPassed false from now on, so the fade starts once and
        // hasNewContent stops reporting.
        m_showTimeMs = -1;
    }

    renderBorder();
    const auto colour = currentColourOf (m_fade);
    renderText (getText (0), &colour);
}
