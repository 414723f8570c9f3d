#include "velidor/VelidorProcessor.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <cmath>

using namespace VelidorParam;

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
enum ParamKind { kHost, kPersistent, kInternal };

struct ParamInfo
{
    int index;
    const char* id;
    const char* name;
    ParamKind kind;
    float defaultValue;
    int steps;            // 0: continuous
};

// The product's parameter table, in declaration order.
const ParamInfo paramTable[] =
{
    { Routing,                   "Routing",                   "Channel Routing",                 kHost,       0.099f, 0 },
    { TimecodeFramerate,         "TimecodeFramerate",         "Timecode Frame Rate",             kHost,       0.006f, 0 },
    { ParamMapVersion,           "ParamMapVersion",           "Mapped Param Version",            kHost,       0.001f, 0 },
    { Bypass,                    "Bypass",                    "Bypass",                          kHost,       0.0f,   2 },
    { BypassL,                   "BypassL",                   "Bypass Left",                     kHost,       0.0f,   2 },
    { BypassR,                   "BypassR",                   "Bypass Right",                    kHost,       0.0f,   2 },
    { DelayAmountL,              "DelayAmountL",              "Delay Slider 1",                  kHost,       0.0f,   0 },
    { DelayAmountR,              "DelayAmountR",              "Delay Slider 2",                  kHost,       0.0f,   0 },
    { PolarityL,                 "PolarityL",                 "Channel 1 Polarity",              kHost,       0.0f,   2 },
    { PolarityR,                 "PolarityR",                 "Channel 2 Polarity",              kHost,       0.0f,   2 },
    { RoutingDefault,            "RoutingDefault",            "Default Channel Routing",         kPersistent, 0.1f,   0 },
    { RoutingDefault_7_1,        "RoutingDefault_7_1",        "Default Channel Routing 7.1",     kPersistent, 0.1f,   0 },
    { RoutingDefault_7_1_2,      "RoutingDefault_7_1_2",      "Default Channel Routing 7.1.2",   kPersistent, 0.1f,   0 },
    { TimecodeFramerateDefault,  "TimecodeFramerateDefault",  "Default Timecode Frame Rate",     kPersistent, 0.006f, 0 },
    { PersistentParamMapVersion, "PersistentParamMapVersion", "Mapped Persistent Param Version", kPersistent, 0.001f, 0 },
    { ExportSupport,             "ExportSupport",             "Export Support",                  kPersistent, 0.0f,   0 },
    { TimecodeSupport,           "TimecodeSupport",           "Timecode Support",                kPersistent, 0.0f,   0 },
    { AutomationOverride,        "AutomationOverride",        "override automation",             kPersistent, 0.0f,   0 },
    { CorrThreshold,             "CorrThreshold",             "Correlation Threshold",           kPersistent, 0.6f,   0 },
    { ShowBaseMenu,              "ShowBaseMenu",              "Show Menu",                       kInternal,   0.0f,   0 },
    { Undo,                      "Undo",                      "Undo",                            kInternal,   0.0f,   0 },
    { Redo,                      "Redo",                      "Redo",                            kInternal,   0.0f,   0 },
    { AB,                        "AB",                        "A/B",                             kInternal,   0.0f,   0 },
    { AtoB,                      "AtoB",                      "A to B",                          kInternal,   0.0f,   0 },
    { PresetNext,                "PresetNext",                "Next Preset",                     kInternal,   0.0f,   0 },
    { PresetPrev,                "PresetPrev",                "Previous Preset",                 kInternal,   0.0f,   0 },
    { ShowProfiling,             "ShowProfiling",             "Profiling",                       kInternal,   0.0f,   0 },
    { ResetToPreset,             "ResetToPreset",             "Reset To Preset",                 kInternal,   0.0f,   0 },
    { CalculateAlignment,        "CalculateAlignment",        "Start Align",                     kInternal,   0.0f,   2 },
    { CancelAlignment,           "CancelAlignment",           "Cancel Align",                    kInternal,   0.0f,   2 },
    { MyGroupID,                 "MyGroupID",                 "Instance Group Number",           kInternal,   0.0f,   16 },
    { GroupReference,            "GroupReference",            "Group Reference Channel",         kInternal,   0.0f,   3 },
};

const ParamInfo* findParam (int index)
{
    for (auto& p : paramTable)
        if (p.index == index)
            return &p;
    return nullptr;
}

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
} // namespace

//==============================================================================
namespace
{
std::atomic<juce::uint64> nextSerialNumber { 1 };
}

VelidorProcessor::VelidorProcessor()
    : m_serial (nextSerialNumber.fetch_add (1))
{
    usePresetFiles = false;
    numHostParams = numHost;
    numPersistentParams = numPersistent;
    numInternalParams = numInternal;

    for (auto& p : paramTable)
    {
        switch (p.kind)
        {
            case kHost:       addHostParameter (p.name, p.index, p.defaultValue); break;
            case kPersistent: addPersistentParameter (p.id, p.index, p.defaultValue); break;
            case kInternal:   addInternalParameter (p.id, p.index, p.defaultValue); break;
        }
    }

    isVenueVersion = (ta::readMakerRegistryString ("ISVENUEVERSION") == "1");

    configureParamChangeThreshold();
    initialisePresetCategories();
    numChannelsChanged();

    // From registration on, other instances reach this one through the registry: the rest of
    // the construction happens under the registry lock, so nobody sees it half made. The
    // state lock comes first, as everywhere (the stored defaults below touch the preset).
    const juce::ScopedLock stateGuard (stateLock);
    const juce::ScopedLock registryLock (getInstanceRegistryLock());

    initialiseInstance();

    // Defaults that an earlier version stored in the settings move into the preset "Default".
    if (usePresetFiles && hasDefaultParamValues())
        moveStoredDefaultsToDefaultPreset();

    ta::copyParamBlock (abOtherBlock(), programBlock (currentProgram));

    dispatchAllParametersChanged();
    constructionFinished();
    needsGuiRefresh = true;
}

VelidorProcessor::~VelidorProcessor()
{
    stopTimerAndWait();
    unregisterInstance();
    m_delayCalculation.stopCalculation();
}

void VelidorProcessor::initialiseInstance()
{
    m_groupId = -1;

    for (int c = 0; c < 2; ++c)
    {
        m_levelObservers[c] = new TaJuceObserverLevelMeter();
        m_levelObservers[c]->setChannel (c);
        m_delayLines[c].init (0.0f);
        m_delayLines[c].requestDelay (0);
        m_gainRamps[c].reset (1.0f);
    }

    registerInstance();
    m_calculating.exchange (0);
}

void VelidorProcessor::shutdownInstance()
{
    unregisterInstance();
}

void VelidorProcessor::numChannelsChanged()
{
    // Runs on the thread that changed the layout, right after JUCE counted the channels.
    m_channelCount = juce::jmin (getNumChannels(), 2);
}

TaJuceObserverLevelMeter* VelidorProcessor::getLevelObserver (int channel) const
{
    return (channel == 0 || channel == 1) ? m_levelObservers[channel].get() : nullptr;
}

//==============================================================================
bool VelidorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono())
        || (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorEditor* VelidorProcessor::createEditor()
{
    needsGuiRefresh = true;
    setAllParameterChangedFlags (true);

    // Until the alignment editor exists, hosts get JUCE's generic parameter editor.
    return new juce::GenericAudioProcessorEditor (*this);
}

int VelidorProcessor::delayValueToSamples (float value)
{
    return delaySamples (value);
}

//==============================================================================
juce::String VelidorProcessor::getParamIdString (int index)
{
    if (auto* p = findParam (index))
        return p->id;
    return {};
}

const juce::String VelidorProcessor::getParameterName (int index)
{
    if (auto* p = findParam (index))
        return p->name;
    return {};
}

int VelidorProcessor::findParamIndexById (const juce::String& id)
{
    for (auto& p : paramTable)
        if (p.kind != kInternal && id == p.id)
            return p.index;
    return -1;
}

int VelidorProcessor::getParameterNumSteps (int index)
{
    if (auto* p = findParam (index))
        if (p->steps != 0)
            return p->steps;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool VelidorProcessor::isParamUndoable (int index)
{
    return index == TimecodeFramerate
        || (index >= Bypass && index <= PolarityR)
        || index == CorrThreshold
        || (index >= ResetToPreset && index <= GroupReference);
}

bool VelidorProcessor::isParamReportedOnChange (int index)
{
    return (index >= Bypass && index <= PolarityR)
        || index == AutomationOverride || index == CorrThreshold
        || (index >= ShowBaseMenu && index <= GroupReference);
}

bool VelidorProcessor::isParamExcludedFromPresets (int index)
{
    return index == Routing || index == TimecodeFramerate || index == ParamMapVersion;
}

bool VelidorProcessor::isParamSentToHost (int index)
{
    return ! (index == Routing || index == TimecodeFramerate || index == ParamMapVersion);
}

bool VelidorProcessor::isMetaParameter (int index) const
{
    return index == Routing || index == TimecodeFramerate || index == ParamMapVersion
        || index == CalculateAlignment || index == CancelAlignment
        || index == MyGroupID || index == GroupReference;
}

bool VelidorProcessor::isSwitchParameter (int index)
{
    return index == Bypass || index == BypassL || index == BypassR
        || index == PolarityL || index == PolarityR;
}

bool VelidorProcessor::isParameterAutomatable (int index) const
{
    auto* self = const_cast<VelidorProcessor*> (this);

    if (index == self->getProToolsOnlyParamIndex())
        return juce::PluginHostType().isProTools();
    if (index == Routing || index == TimecodeFramerate || index == ParamMapVersion)
        return false;
    if (getParamRecord (AutomationOverride).value != 0.0f)
        return true;
    return index != MyGroupID;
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

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* p = new VelidorProcessor();
    p->startTimer (50);
    return p;
}
