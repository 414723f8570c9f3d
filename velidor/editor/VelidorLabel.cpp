/*
 * Sets up a fixed-size caption: white text on a transparent ground, with its font taken from the
 * drawing surface when one is attached.
 */
#include "velidor/editor/VelidorLabel.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "velidor/editor/VelidorTheme.h"

VelidorLabel::VelidorLabel()
    : juce::Component (juce::String()),
      TaJuceScalableButton (juce::String())
{
}

VelidorLabel::~VelidorLabel()
{
    removeFromDrawnTree (*this);
}

void VelidorLabel::setUp (TaJuceEditorBase* editor, const juce::String& text)
{
    setOwner (editor);
    setTextColour (VelidorTheme::themeWhite, 4);
    updateAppearance();
    // Without a surface the font stays as it was.
    if (auto* surface = m_oglComponent.get())
        setFont (surface->getFont (2));
    setStateColour (VelidorTheme::themeClear, 4);
    setText (text, 4);
    setSize (43, 24);
}
