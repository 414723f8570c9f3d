/*
 * Lists the processor's persistent value sets as the browser's only items, all counted as factory
 * items. A click on an item writes each (index, value) pair of its set through the processor's
 * parameter setter, refreshes the host display and moves this control's value. A set counts as
 * current when every stored value matches the processor's record. Codes that are not items go to
 * the base browser, which handles the page buttons, "Close" and the default.
 */
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserPersistentParams.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

TaJucePresetBrowserPersistentParams::TaJucePresetBrowserPersistentParams (TaJucePresetBrowserTriggerButton* trigger,
                                                                          TaJuceEditorBase* editor, const juce::String& name)
    : juce::Component (name),
      TaJucePresetBrowser (trigger, editor, name)
{
    // Without a processor m_valueSets stays null, so countValueSets returns 0 and the browser
    // shows no items.
    if (auto* processor = getProcessor())
        m_valueSets = &processor->persistentValueSets;
    // Counted once here; countVisibleItems counts again each time it is called, so sets that gain
    // or lose values later are picked up.
    m_numFactoryItems = countValueSets();
    m_numUserItems = 0;
    m_numItems = m_numFactoryItems;
}

TaJucePresetBrowserPersistentParams::~TaJucePresetBrowserPersistentParams() = default;

int TaJucePresetBrowserPersistentParams::countValueSets()
{
    if (m_valueSets == nullptr)
        return 0;
    int count = 0;
    // Counting stops at the first set whose hasValues is false. For sets [A with values, B empty,
    // C with values] the count is 1, so C is never listed.
    while (count < m_valueSets->size() && m_valueSets->getReference (count).hasValues)
        ++count;
    return count;
}

int TaJucePresetBrowserPersistentParams::countVisibleItems()
{
    m_visibleCount = countValueSets();
    return m_visibleCount;
}

int TaJucePresetBrowserPersistentParams::getItemIndex (int visibleIndex)
{
    // Visible and item indices are the same here; anything outside 0 .. count-1 gives -1.
    return juce::isPositiveAndBelow (visibleIndex, countValueSets()) ? visibleIndex : -1;
}

juce::String TaJucePresetBrowserPersistentParams::getItemText (int visibleIndex)
{
    return juce::isPositiveAndBelow (visibleIndex, countValueSets()) ? m_valueSets->getReference (visibleIndex).name : juce::String();
}

bool TaJucePresetBrowserPersistentParams::performHoveredCommand()
{
    auto* processor = getProcessor();
    if (processor == nullptr)
        return true;

    const int code = m_hoverCode.load();
    if (! juce::isPositiveAndBelow (code, countValueSets()))
        return TaJucePresetBrowser::performHoveredCommand();   // the page buttons, "Close", the default

    // `const auto` deduces a value type, so the loop runs over a copy of the set's pairs.
    const auto values = m_valueSets->getReference (code).values;
    for (const auto& [index, value] : values)
        processor->setParameterValue (index, value, false);
    processor->updateHostDisplay();
    // Maps the item index to 0..1 in steps of 1/1000: item 5 gives 0.005, and any item from 1000
    // up gives 1.0.
    setValue ((float) juce::jmin (code, 1000) / 1000.0f, true);
    // True asks the owner to close the panel, so this closes only when close-on-select is set.
    return m_closeOnSelect;
}

bool TaJucePresetBrowserPersistentParams::isItemCurrent (int visibleIndex)
{
    auto* processor = getProcessor();
    if (processor == nullptr || ! juce::isPositiveAndBelow (visibleIndex, countValueSets()))
        return false;
    for (const auto& [index, value] : m_valueSets->getReference (visibleIndex).values)
        if (std::abs (processor->getParamRecord (index).value.load() - value) > 1.0e-6f)
            return false;
    return true;
}
