/*
 * Draws a rounded button's caption as wrapped multi-line text, choosing the caption by the
 * button's on or off state.
 */
#include "velidor/editor/VelidorMultilineButton.h"

VelidorMultilineButton::VelidorMultilineButton (const juce::String& name)
    : juce::Component (name),
      TaJuceRoundedButton (name, 5, 0)
{
}

VelidorMultilineButton::~VelidorMultilineButton()
{
    removeFromDrawnTree (*this);
}

void VelidorMultilineButton::renderStateText (const juce::Colour* colour)
{
    // paintOgl holds the paint lock, under which the captions change.
    const juce::ScopedLock lock (m_paintLock);
    const auto& text = m_texts[isOn() != 0 ? 1 : 0];
    // A null colour falls back to the button's own text colour.
    drawMultiLineText (getLocalBoundsAtOrigin(), text, colour != nullptr ? *colour : getTextColour(), 1);
}
