#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"

/** A square lamp at the left edge (filled when lit, outlined when not) with the state-0 text
    beside it, both in the lamp colour. Lit means the bound parameter's value (the control's own
    value when unbound) is not 0. */
class TaJuceIndicatorLamp : public TaJuceButton
{
public:
    explicit TaJuceIndicatorLamp (const juce::String& componentName = {});
    ~TaJuceIndicatorLamp() override;

    /** The lamp square and the text area for a size and font height (pure). */
    static juce::Rectangle<int> lampArea (int width, int height, int lampSize) noexcept;
    static juce::Rectangle<int> textArea (int width, int height, int lampSize, int textGap, int fontHeight) noexcept;

    bool isLit() const;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceIndicatorLamp"; }

    TaRelaxed<int> m_lampSize { -1 };            // -1: the smaller of width and height
    TaJuceAtomicColour m_lampColour { juce::Colours::white };
    TaRelaxed<int> m_textGap { -1 };             // -1: half the font height

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceIndicatorLamp)
};
