#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

/** A horizontal bar of the value's share of the width, with a right-justified text: the value
    as a percentage and/or as a number of its range, a fixed text, or a text for full scale.
    Setters and frames take the bar's lock. */
class TaJuceLevelBar : public TaJuceControlWithHelpers
{
public:
    explicit TaJuceLevelBar (const juce::String& componentName = {});
    ~TaJuceLevelBar() override;

    /** What the bar shows for a value, in drawing order (pure with the bar's settings):
        the full-scale text at exactly 1 (when set); else the percentage ("50%", one decimal
        when the range exceeds 100) and the number of the range (truncated), each by its flag;
        the fixed text when neither flag is set. */
    juce::StringArray getTexts (float value) const;

    /** Width of the bar for a value (pure). */
    static int barWidth (int width, float value) noexcept   { return (int) ((float) width * value); }

    void setRange (int minimum, int maximum);

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceLevelBar"; }

    int m_minimum = 0, m_maximum = 100;
    bool m_showPercent = false, m_showNumber = false;
    juce::String m_fixedText;
    bool m_showFullScale = false;
    juce::String m_fullScaleText;
    juce::Colour m_barBackgroundColour { juce::Colours::black }, m_barColour { juce::Colours::green },
                 m_barBorderColour { juce::Colours::grey }, m_barTextColour { juce::Colours::white };
    juce::CriticalSection m_barLock;

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceLevelBar)
};
