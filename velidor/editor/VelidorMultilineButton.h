#pragma once

#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"

/** A rounded button whose caption is broken into lines that fit its width, each line centred,
    the block centred vertically ("Bypass" above "All" on a narrow Bypass All button). */
class VelidorMultilineButton : public TaJuceRoundedButton
{
public:
    explicit VelidorMultilineButton (const juce::String& name);
    ~VelidorMultilineButton() override;

    void renderStateText (const juce::Colour* colour) override;

private:
    JUCE_DECLARE_NON_COPYABLE (VelidorMultilineButton)
};
