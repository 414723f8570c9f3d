/*
 * Gives the shade and panel buttons their menu theme colours at construction, passing state 4 to
 * setStateColour.
 */
#include "ta_juce_helpers/controls/TaJuceModalBackground.h"

#include "ta_juce_helpers/controls/TaJuceMenuColours.h"

TaJuceModalBackground::TaJuceModalBackground()
{
    m_shade.setStateColour (TaJuceMenuColours::menuShadeColour, 4);
    m_panel.setStateColour (TaJuceMenuColours::menuPanelColour, 4);
}

TaJuceModalBackground::~TaJuceModalBackground() = default;
