/*
 * Shows a fixed prompt in place of the current choice while the popup list is open.
 */
#include "velidor/editor/VelidorSelectorControl.h"

VelidorSelectorControl::VelidorSelectorControl()
    : juce::Component (juce::String())
{
}

VelidorSelectorControl::~VelidorSelectorControl()
{
    removeFromDrawnTree (*this);
}

juce::String VelidorSelectorControl::getDisplayText()
{
    if (isPopupOpen())
        return openListText;
    return TaJuceSelectorControl::getDisplayText();
}
