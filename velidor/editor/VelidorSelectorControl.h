#pragma once

#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"

/** The group drop-down: while its list is open it shows "    Assign to..." instead of the
    group it is set to. */
class VelidorSelectorControl : public TaJuceSelectorControl
{
public:
    VelidorSelectorControl();
    ~VelidorSelectorControl() override;

    juce::String getDisplayText() override;

    static constexpr const char* openListText = "    Assign to...";

private:
    JUCE_DECLARE_NON_COPYABLE (VelidorSelectorControl)
};
