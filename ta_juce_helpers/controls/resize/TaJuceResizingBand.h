#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

/** The outline that shows the future size of an editor while its resizing grip is dragged: a
    borderless temporary window of its own above the editor (three nested one-pixel frames,
    grey, light grey, grey), drawn by JUCE's software renderer. Its window appears on the
    first 10 ms tick after it is shown and is kept in front while shown. Message thread; every
    operation under the band's lock. */
class TaJuceResizingBand : public TaJuceControlWithHelpers,
                           private juce::Timer
{
public:
    TaJuceResizingBand();
    ~TaJuceResizingBand() override;

    void showBand();
    void hideBand();
    bool isShown() const noexcept                 { return m_shown; }

    void paint (juce::Graphics& g) override;
    void paintOgl (juce::uint32) override         {}
    juce::String getTypeName() override           { return "TaJuceResizingBand"; }

private:
    void timerCallback() override;

    bool m_shown = false;
    juce::CriticalSection m_bandLock;

    JUCE_DECLARE_NON_COPYABLE (TaJuceResizingBand)
};
