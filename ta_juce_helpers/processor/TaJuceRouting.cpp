/*
 * Chooses the speaker-format routing for a channel count and keeps the routing and timecode
 * frame-rate parameters usable, reading and writing them through the owning processor. The routing
 * parameter either names a format or is auto. A named format is kept only when its channel count
 * matches; otherwise the code falls back to per-count choices that depend on the plugin wrapper
 * and the host. Frame-rate lookups fall back to a default parameter, then to 6, when the stored
 * index is above 12. Only getTimecodeFrameRateIndex writes the repaired index back.
 */
#include "ta_juce_helpers/processor/TaJuceRouting.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

TaJuceRouting::TaJuceRouting (TaJuceProcessorBase& owner)
    : m_owner (owner)
{
}

int TaJuceRouting::getRoutingForChannels (int n)
{
    // -1 stands for the processor's current channel count.
    if (n == -1)
        n = m_owner.getNumChannels();

    const int id = ta::decodeParamChoice (m_owner.getParamRecord (m_owner.getRoutingParamIndex()).value);
    if (id == kSpeakerFormatAuto)
        return m_owner.getDefaultRoutingForChannels (n);
    // A named format survives only if it has exactly n channels; otherwise the preferred choice
    // for n replaces it.
    if (ta::getSpeakerFormatChannelCount (id) == n)
        return id;
    return getPreferredRoutingForChannels (n);
}

int TaJuceRouting::updateRouting (int n)
{
    const int r = m_owner.getRoutingForChannels (n);
    const float v = m_owner.getParamRecord (m_owner.getRoutingParamIndex()).value;
    // Rounds the stored value times 1000 to the nearest whole number, with negative results
    // becoming 0; for example, 0.0524 gives 52.9, which truncates to 52.
    const int unlimited = (v * 1000.0f + 0.5f >= 0.0f) ? (int) (v * 1000.0f + 0.5f) : 0;

    // Auto is left as it is. Any other stored choice, capped at 1000, that differs from the
    // resolved routing is overwritten with that routing.
    if (unlimited != kSpeakerFormatAuto && juce::jmin (unlimited, 1000) != r)
        m_owner.setParameterValue (m_owner.getRoutingParamIndex(), ta::encodeParamChoice (r), false);

    return r;
}

int TaJuceRouting::getDefaultRoutingForChannels (int n)
{
    const bool aax = (m_owner.wrapperType == juce::AudioProcessor::wrapperType_AAX);
    const bool au = (m_owner.wrapperType == juce::AudioProcessor::wrapperType_AudioUnit);
    const bool vst = (m_owner.wrapperType == juce::AudioProcessor::wrapperType_VST || m_owner.wrapperType == juce::AudioProcessor::wrapperType_VST3);
    // Constructed once, on the first call, and shared by every later call.
    static const juce::PluginHostType hostType;
    const bool logic = hostType.isLogic();

    switch (n)
    {
        case 0: case 1: return 54;
        case 2: return 52;
        case 3: return 37;
        case 4: return 39;
        case 5: return 41;
        case 6: return aax ? 0 : (au ? (logic ? 2 : 1) : 1);
        case 7: return 46;
        case 8:
            if (vst) return 9;
            if (au) return logic ? 10 : 4;
            if (aax)
            {
                // With 8 channels under AAX, the main input bus's current layout decides between
                // the two results.
                if (auto* bus = m_owner.getBus (true, 0))
                    if (bus->getCurrentLayout() == juce::AudioChannelSet::create7point1SDDS())
                        return 7;
                return 3;
            }
            return 3;
        case 9: return 48;
        case 10: return aax ? 15 : 16;
        case 11: case 12: return aax ? 24 : 25;
        // Counts above 12 and negative counts have no default.
        default: return kSpeakerFormatUnset;
    }
}

int TaJuceRouting::getPreferredRoutingForChannels (int n)
{
    const bool aax = (m_owner.wrapperType == juce::AudioProcessor::wrapperType_AAX);
    auto remembered = [this] (int paramIndex) { return ta::decodeParamChoice (m_owner.getParamRecord (paramIndex).value); };

    switch (n)
    {
        // Unlike the default, zero channels get no routing here.
        case 0: return kSpeakerFormatUnset;
        case 1: return 54;
        case 2: return 52;
        case 3: return 37;
        case 4: return 38;
        case 5: return 41;
        case 6:
        {
            // For 6, 8 and 10 channels, a remembered default parameter is used when it is not auto
            // and has exactly that many channels.
            const int d = remembered (m_owner.getRoutingDefaultParamIndex());
            if (d != kSpeakerFormatAuto && ta::getSpeakerFormatChannelCount (d) == 6)
                return d;
            return m_owner.getDefaultRoutingForChannels (6);
        }
        case 7: return 46;
        case 8:
        {
            const int d = remembered (m_owner.getRoutingDefault71ParamIndex());
            if (d != kSpeakerFormatAuto && ta::getSpeakerFormatChannelCount (d) == 8)
                return d;
            return m_owner.getDefaultRoutingForChannels (8);
        }
        case 9: return 48;
        case 10:
        {
            const int d = remembered (m_owner.getRoutingDefault712ParamIndex());
            if (d != kSpeakerFormatAuto && d != kSpeakerFormatUnset && ta::getSpeakerFormatChannelCount (d) == 10)
                return d;
            return aax ? 15 : 16;
        }
        case 11: case 12: return aax ? 24 : 25;
        default: return kSpeakerFormatUnset;
    }
}

int TaJuceRouting::peekTimecodeFrameRateIndex()
{
    const int f = ta::decodeParamChoice (m_owner.getParamRecord (m_owner.getTimecodeFramerateParamIndex()).value);
    // Indexes up to 12 are taken as stored. A larger one falls back to the default parameter, then
    // to 6, without writing anything.
    if (f <= 12)
        return f;
    const int d = ta::decodeParamChoice (m_owner.getParamRecord (m_owner.getTimecodeFramerateDefaultParamIndex()).value);
    return d <= 12 ? d : 6;
}

int TaJuceRouting::getTimecodeFrameRateIndex()
{
    const int f = ta::decodeParamChoice (m_owner.getParamRecord (m_owner.getTimecodeFramerateParamIndex()).value);
    if (f <= 12)
        return f;

    // Same fallback as the peek, but the result is stored so the parameter holds a usable index
    // afterwards.
    const int repaired = peekTimecodeFrameRateIndex();
    m_owner.setParameterValue (m_owner.getTimecodeFramerateParamIndex(), ta::encodeParamChoice (repaired), false);
    return repaired;
}

void TaJuceRouting::setTimecodeFrameRateIndex (int index)
{
    m_owner.setParameterValue (m_owner.getTimecodeFramerateParamIndex(), ta::encodeParamChoice (index), false);
}

juce::String TaJuceRouting::getTimecodeDisplayText()
{
    // Uses the peek so that building display text never changes the parameter.
    const int idx = peekTimecodeFrameRateIndex();
    return ta::formatTimecode (m_owner.positionSeconds, idx) + " (" + ta::getFrameRateName (idx) + ")";
}
