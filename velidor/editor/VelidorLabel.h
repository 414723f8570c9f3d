#pragma once

#include "ta_juce_helpers/controls/TaJuceScalableButton.h"

class TaJuceEditorBase;

/** A caption: the column headings of the channel area and the "-" between the two channels of
    a stereo instance. White 12 px text on a transparent ground, drawn only when it fits. */
class VelidorLabel : public TaJuceScalableButton
{
public:
    VelidorLabel();
    ~VelidorLabel() override;

    /** Owner, white text, the 12 px font, a transparent ground, the caption in all four states
        and the size 43 x 24 (the position is the caller's). */
    void setUp (TaJuceEditorBase* editor, const juce::String& text);

private:
    JUCE_DECLARE_NON_COPYABLE (VelidorLabel)
};
