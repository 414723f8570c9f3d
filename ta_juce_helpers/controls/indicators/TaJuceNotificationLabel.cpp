#include "ta_juce_helpers/controls/indicators/TaJuceNotificationLabel.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"

TaJuceNotificationLabel::TaJuceNotificationLabel (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceButton (componentName)
{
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
}

void TaJuceNotificationLabel::setStateIndex (int state)
{
    const juce::ScopedLock lock (m_labelLock);
    m_stateIndex = juce::jlimit (0, 3, state);
}

void TaJuceNotificationLabel::mouseUp (const juce::MouseEvent& e)
{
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

    const int hold = m_holdTimeMs[m_stateIndex];
    if (hold != -1 && m_showTimeMs != -1 && m_showTimeMs + hold < ta::controlClockMs())
    {
        m_fade.fadeTo (m_labelColours[m_stateIndex].withAlpha ((juce::uint8) 0), 100);
        m_showTimeMs = -1;
    }

    renderBorder();
    const auto colour = m_fade.getCurrentColour();
    renderText (getText (0), &colour);
}
