#pragma once

#include "ta_juce_helpers/controls/presets/TaJucePresetBrowser.h"

/** The preset browser over the processor's named sets of persistent values: a click sets every
    value of the set through the central setter. Every set up to the first one without values
    is listed. */
class TaJucePresetBrowserPersistentParams : public TaJucePresetBrowser
{
public:
    TaJucePresetBrowserPersistentParams (TaJucePresetBrowserTriggerButton* trigger, TaJuceEditorBase* editor, const juce::String& name);
    ~TaJucePresetBrowserPersistentParams() override;

    /** The sets up to the first one without values. */
    virtual int countValueSets();

    juce::String getItemText (int visibleIndex) override;
    bool performHoveredCommand() override;
    bool isItemCurrent (int visibleIndex) override;
    int countVisibleItems() override;
    int getItemIndex (int visibleIndex) override;
    juce::String getTypeName() override          { return "TaJucePresetBrowserPersistentParams"; }

    juce::Array<TaJuceNamedValueList>* m_valueSets = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (TaJucePresetBrowserPersistentParams)
};
