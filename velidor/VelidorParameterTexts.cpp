// The product's parameter texts, both ways: the text of a value (hosts, the generic editor,
// the diagnostics) and the value of a typed text (hosts and editors that let the user type).
#include "velidor/VelidorProcessor.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"

#include <cmath>

using namespace VelidorParam;

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
/** "Rounded" integer of a choice value. */
int roundedChoice (float value) { return ta::decodeParamChoice (value); }

juce::String onOff (float value) { return value != 0.0f || std::isnan (value) ? "On" : "Off"; }

/** Delay in samples of a normalised delay value: value x 240000 in single precision, ties to even. */
int delaySamples (float value)
{
    const float samples = value * delayScale;
    if (! std::isfinite (samples))
        return 0;
    return (int) std::nearbyint (samples);
}

constexpr int maxDelaySamples = (int) delayScale;

/** A typed name compared with one of ours: white space around it and case do not count. */
bool namesMatch (const juce::String& typed, const juce::String& name)
{
    return name.isNotEmpty() && typed.trim().equalsIgnoreCase (name);
}

/** "On" 1, "Off" 0 (any case); -1 for other text. */
int readOnOff (const juce::String& text)
{
    if (namesMatch (text, "On"))  return 1;
    if (namesMatch (text, "Off")) return 0;
    return -1;
}

/** The speaker format a name stands for ("Stereo", "5.1", "Auto", "Unset"); -1 for none. */
int readSpeakerFormatName (const juce::String& text)
{
    for (int id = 0; id < kNumSpeakerFormats; ++id)
        if (namesMatch (text, ta::getSpeakerFormatName (id)))
            return id;

    for (int id : { kSpeakerFormatAuto, kSpeakerFormatUnset })
        if (namesMatch (text, ta::getSpeakerFormatName (id)))
            return id;

    return -1;
}

/** The frame-rate index a name stands for ("25 fps", "29.97 fps DF"); -1 for none. */
int readFrameRateName (const juce::String& text)
{
    for (int i = 0; i < kNumFrameRates; ++i)
        if (namesMatch (text, kFrameRateNames[i]))
            return i;
    return -1;
}

/** A whole, non-negative number typed as text ("1", "463"), at most 'limit'; -1 for text that
    is none. A fraction is rounded to the nearest whole number. */
int readWholeNumber (const juce::String& text, int limit)
{
    double number = 0.0;

    if (! ta::parseTypedNumber (text, number))
        return -1;

    return (int) std::nearbyint (juce::jlimit (0.0, (double) limit, number));
}
} // namespace

//==============================================================================
int VelidorProcessor::delayValueToSamples (float value)
{
    return delaySamples (value);
}

juce::String VelidorProcessor::getParameterTextForValue (int index, float value)
{
    switch (index)
    {
        case Routing:
        {
            // The routing this value resolves to on the current layout (no write-back here).
            const int n = getNumChannels();
            const int id = roundedChoice (value);
            int resolved;
            if (id == kSpeakerFormatAuto)
                resolved = getDefaultRoutingForChannels (n);
            else if (ta::getSpeakerFormatChannelCount (id) == n)
                resolved = id;
            else
                resolved = getPreferredRoutingForChannels (n);
            return ta::getSpeakerFormatName (resolved);
        }

        case TimecodeFramerate:
        {
            int f = roundedChoice (value);
            if (f > 12)
            {
                const int d = roundedChoice (getParamRecord (TimecodeFramerateDefault).value);
                f = d <= 12 ? d : 6;
            }
            return ta::getFrameRateName (f);
        }

        case TimecodeFramerateDefault:
            return ta::getFrameRateName (peekTimecodeFrameRateIndex());

        case ParamMapVersion:
            return juce::String (getParamMapVersion());

        case PersistentParamMapVersion:
            return "1";

        case Bypass: case BypassL: case BypassR: case PolarityL: case PolarityR:
        case ExportSupport: case AutomationOverride:
        case ShowBaseMenu: case Undo: case Redo: case AB: case AtoB:
        case ShowProfiling: case ResetToPreset: case CalculateAlignment: case CancelAlignment:
        case GroupReference:
            return onOff (value);

        case DelayAmountL: case DelayAmountR:
            return juce::String (delaySamples (value));

        case RoutingDefault: case RoutingDefault_7_1: case RoutingDefault_7_1_2:
            return ta::getSpeakerFormatName (roundedChoice (value));

        case TimecodeSupport:
        {
            const int k = roundedChoice (value);
            return (k >= 0 && k < g_timecodeSupportChoices.size()) ? g_timecodeSupportChoices[k] : juce::String();
        }

        case MyGroupID:
            return getGroupNameByIndex (roundedChoice (value));

        default:
            return juce::String (value, 2);
    }
}

float VelidorProcessor::getParameterValueForText (int index, const juce::String& text)
{
    const float current = getParamRecord (index).value;
    auto choice = [current] (int k) { return k < 0 ? current : ta::encodeParamChoice (k); };

    switch (index)
    {
        case Routing:
        case RoutingDefault: case RoutingDefault_7_1: case RoutingDefault_7_1_2:
            return choice (readSpeakerFormatName (text));

        case TimecodeFramerate: case TimecodeFramerateDefault:
            return choice (readFrameRateName (text));

        case ParamMapVersion: case PersistentParamMapVersion:
            return choice (readWholeNumber (text, 1000));

        case GroupReference:
        {
            // "On" keeps the reference channel it has, or makes it channel 1.
            const int on = readOnOff (text);
            if (on < 0)
                return current;
            if (on == 0)
                return 0.0f;
            return roundedChoice (current) > 0 ? current : ta::encodeParamChoice (1);
        }

        case Bypass: case BypassL: case BypassR: case PolarityL: case PolarityR:
        case ExportSupport: case AutomationOverride:
        case ShowBaseMenu: case Undo: case Redo: case AB: case AtoB:
        case ShowProfiling: case ResetToPreset: case CalculateAlignment: case CancelAlignment:
        {
            const int on = readOnOff (text);
            return on < 0 ? current : (float) on;
        }

        case DelayAmountL: case DelayAmountR:
        {
            // Samples, limited to the longest delay; the value is samples / 240000.
            const int samples = readWholeNumber (text, maxDelaySamples);
            return samples < 0 ? current : (float) samples / delayScale;
        }

        case TimecodeSupport:
        {
            for (int k = 0; k < g_timecodeSupportChoices.size(); ++k)
                if (namesMatch (text, g_timecodeSupportChoices[k]))
                    return ta::encodeParamChoice (k);
            return current;
        }

        case MyGroupID:
        {
            for (int g = 0; g < numGroups; ++g)
                if (text == getGroupNameByIndex (g))
                    return ta::encodeParamChoice (g);
            for (int g = 0; g < numGroups; ++g)
                if (namesMatch (text, getGroupNameByIndex (g)))
                    return ta::encodeParamChoice (g);
            return current;
        }

        default:
            // The correlation threshold and the others with two-decimal texts: a number in 0..1.
            return TaJuceProcessorBase::getParameterValueForText (index, text);
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
