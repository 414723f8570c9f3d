#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"

/** The pair of plain buttons that the menu lays behind its screens: a shade over the whole
    editor ("Modal Background 1", menuShadeColour) and a panel ("Modal Background 2",
    menuPanelColour). Not a component: the owner adds, sizes and shows the two buttons. */
class TaJuceModalBackground
{
public:
    TaJuceModalBackground();
    virtual ~TaJuceModalBackground();

    TaJuceButton m_shade { "Modal Background 1" };
    TaJuceButton m_panel { "Modal Background 2" };

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceModalBackground)
};
