#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourGridFilter.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourParamUser.h"

/** The panel of a colour picker: a dark grey field with the palette grid; a click on a cell
    sets the picker's value to that cell's index / 1000 (its parameter, through the editor,
    when bound). Message thread; paintOgl on the render thread under m_paintLock, which the
    mouse handlers take to read the grid. */
class TaJuceColourPicker : public TaJuceButton,
                           public TaJuceColourParamUser
{
public:
    TaJuceColourPicker (int columns, int rows);
    ~TaJuceColourPicker() override;

    /** Lays the grid out as the next frame will (the reserved space included). */
    void layoutGrid();

    void paintOgl (juce::uint32 elapsedMs) override;
    void paint (juce::Graphics& g) override;
    juce::String getTypeName() override          { return "TaJuceColourPicker"; }
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    TaJuceColourGridFilter m_grid;                // under m_paintLock
    TaRelaxed<int> m_mouseX { -10 }, m_mouseY { -10 };
    TaRelaxed<bool> m_reserveOnce { false };
    TaRelaxed<bool> m_layoutOnEveryPaint { true };
    TaRelaxed<bool> m_opacityRow { false };
    TaRelaxed<bool> m_fillBackground { true };

private:
    int reservedHeight() const noexcept          { return 15 * (m_reserveOnce.load() ? 1 : 0) + 15 * (m_opacityRow.load() ? 1 : 0); }

    JUCE_DECLARE_NON_COPYABLE (TaJuceColourPicker)
};
