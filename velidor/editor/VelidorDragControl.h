#pragma once

#include "ta_juce_helpers/controls/TaJuceDragControl.h"

/** The delay readout of a channel strip: its value (samples / 240000) drawn as a whole number
    of samples inside a one-pixel outline; dragged, wheeled or typed as the framework's drag
    control. */
class VelidorDragControl : public TaJuceDragControl
{
public:
    VelidorDragControl();
    ~VelidorDragControl() override;

    void paintOgl (juce::uint32 elapsedMs) override;

    /** The text the readout shows for a value: value x 240000 in single precision, rounded to
        the nearest integer with halves to even. */
    static juce::String samplesText (float value);

private:
    JUCE_DECLARE_NON_COPYABLE (VelidorDragControl)
};

/** The readout's value for a typed number of samples: the leading decimal integer (white space
    and a sign allowed, digits up to the first other character, saturating at the int range;
    no digits is 0) divided by 240000. The drag control keeps the result within 0..1. */
float delayTextToValue (const juce::String& text);

/** The correlation threshold's value for a typed decimal number, unchanged (the drag control
    keeps it within 0..1); text without a number gives 0, a number that is not finite ("nan",
    "inf", or beyond a double) gives NaN, which leaves the threshold as it is. */
float thresholdTextToValue (const juce::String& text);
