#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ta_juce_helpers/core/TaAtomics.h"

class TaJuceProcessorBase;

/** The JUCE parameter object registered for one host parameter.

    JUCE 7's wrappers talk to these objects only, so each one forwards to the processor's
    records and hooks: the value lives in the current program's record, never in here.
    `setValue` is the host's automation path (`TaJuceProcessorBase::setParameter`).
*/
class TaJuceHostParameter : public juce::AudioProcessorParameterWithID
{
public:
    TaJuceHostParameter (TaJuceProcessorBase& owner, int index, const juce::String& id,
                         const juce::String& name, float defaultValue);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

    /** The framework's default-value hook: stores a new default for hosts that ask again. */
    virtual void setDefaultValue (float newDefault);

    int getHostIndex() const noexcept { return m_index; }

private:
    TaJuceProcessorBase& m_owner;
    const int m_index;
    TaRelaxed<float> m_default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaJuceHostParameter)
};
