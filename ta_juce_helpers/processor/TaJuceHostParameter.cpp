/*
 * Forwards every query and every host write of one registered host parameter to its processor by
 * index. Values are read from the processor's parameter record, and writes take the processor's
 * setParameter path. Only the default value is kept in this object.
 */
#include "ta_juce_helpers/processor/TaJuceHostParameter.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

TaJuceHostParameter::TaJuceHostParameter (TaJuceProcessorBase& owner, int index, const juce::String& id,
                                          const juce::String& name, float defaultValue)
    : juce::AudioProcessorParameterWithID (id, name),
      m_owner (owner), m_index (index), m_default (defaultValue)
{
}

float TaJuceHostParameter::getValue() const              { return m_owner.getParamRecord (m_index).value; }
void TaJuceHostParameter::setValue (float newValue)      { m_owner.setParameter (m_index, newValue); }
float TaJuceHostParameter::getDefaultValue() const       { return m_default; }
// Changing the default affects only what getDefaultValue answers; the processor's record and the
// current value are not touched.
void TaJuceHostParameter::setDefaultValue (float d)      { m_default = d; }
int TaJuceHostParameter::getNumSteps() const             { return m_owner.getParameterNumSteps (m_index); }
// A parameter counts as discrete whenever its step count differs from JUCE's default, so the
// processor's getParameterNumSteps decides both answers.
bool TaJuceHostParameter::isDiscrete() const             { return getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps(); }
bool TaJuceHostParameter::isAutomatable() const          { return m_owner.isParameterAutomatable (m_index); }
bool TaJuceHostParameter::isMetaParameter() const        { return m_owner.isMetaParameter (m_index); }

juce::String TaJuceHostParameter::getName (int maximumStringLength) const
{
    auto n = m_owner.getParameterName (m_index);
    // A maximum length of zero or less returns the whole name; "Feedback" with a limit of 3 gives
    // "Fee".
    return maximumStringLength > 0 ? n.substring (0, maximumStringLength) : n;
}

juce::String TaJuceHostParameter::getText (float value, int maximumStringLength) const
{
    // The same truncation rule as getName applies to the processor's text for the given value.
    auto t = m_owner.getParameterTextForValue (m_index, value);
    return maximumStringLength > 0 ? t.substring (0, maximumStringLength) : t;
}

float TaJuceHostParameter::getValueForText (const juce::String& text) const
{
    // The processor reads each parameter's own texts ("On", a delay in samples, a name, ...);
    // text it cannot read gives the current value.
    return m_owner.getParameterValueForText (m_index, text);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
