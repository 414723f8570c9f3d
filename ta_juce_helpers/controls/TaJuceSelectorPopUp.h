#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

class TaJuceSelectorControl;

/** The open list of a selector: one row per item, the selected row and the row under the mouse
    filled; a click on an enabled row sets the list's value to 1, which its selector hears.

    It draws its owner's items under the owner's paint lock.
*/
class TaJuceSelectorPopUp : public TaJuceControlWithHelpers
{
public:
    explicit TaJuceSelectorPopUp (const juce::String& componentName = {});
    ~TaJuceSelectorPopUp() override;

    /** The row at a y (local), or -1 without a row height. */
    int rowAt (int y) const noexcept;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override         { return "TaJuceSelectorPopUp"; }
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    juce::Colour m_selectedRowColour;
    juce::Colour m_hoverRowColour;
    TaRelaxed<int> m_itemHeight { 0 };
    TaRelaxed<int> m_hoveredIndex { -1 };
    std::atomic<TaJuceSelectorControl*> m_owner { nullptr };

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceSelectorPopUp)
};
