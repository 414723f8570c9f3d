#include "support/TestProcessor.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceXmlText.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace TestParam;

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

// In declaration order.
const ParamInfo paramTable[] =
{
    { Routing,                   "Routing",                   "Channel Routing",                 kHost,       0.099f, 0 },
    { TimecodeFramerate,         "TimecodeFramerate",         "Timecode Frame Rate",             kHost,       0.006f, 0 },
    { ParamMapVersion,           "ParamMapVersion",           "Mapped Param Version",            kHost,       0.001f, 0 },
    { Bypass,                    "Bypass",                    "Bypass",                          kHost,       0.0f,   2 },
    { SwitchA,                   "SwitchA",                   "Switch A",                        kHost,       0.0f,   2 },
    { SwitchB,                   "SwitchB",                   "Switch B",                        kHost,       0.0f,   2 },
    { LevelA,                    "LevelA",                    "Level A",                         kHost,       0.0f,   0 },
    { LevelB,                    "LevelB",                    "Level B",                         kHost,       0.0f,   0 },
    { ToggleA,                   "ToggleA",                   "Toggle A",                        kHost,       0.0f,   2 },
    { ToggleB,                   "ToggleB",                   "Toggle B",                        kHost,       0.0f,   2 },
    { RoutingDefault,            "RoutingDefault",            "Default Channel Routing",         kPersistent, 0.1f,   0 },
    { RoutingDefault_7_1,        "RoutingDefault_7_1",        "Default Channel Routing 7.1",     kPersistent, 0.1f,   0 },
    { RoutingDefault_7_1_2,      "RoutingDefault_7_1_2",      "Default Channel Routing 7.1.2",   kPersistent, 0.1f,   0 },
    { TimecodeFramerateDefault,  "TimecodeFramerateDefault",  "Default Timecode Frame Rate",     kPersistent, 0.006f, 0 },
    { PersistentParamMapVersion, "PersistentParamMapVersion", "Mapped Persistent Param Version", kPersistent, 0.001f, 0 },
    { ExportSupport,             "ExportSupport",             "Export Support",                  kPersistent, 0.0f,   0 },
    { TimecodeSupport,           "TimecodeSupport",           "Timecode Support",                kPersistent, 0.0f,   0 },
    { AutomationOverride,        "AutomationOverride",        "override automation",             kPersistent, 0.0f,   0 },
    { Threshold,                 "Threshold",                 "Threshold",                       kPersistent, 0.6f,   0 },
    { ShowBaseMenu,              "ShowBaseMenu",              "Show Menu",                       kInternal,   0.0f,   0 },
    { Undo,                      "Undo",                      "Undo",                            kInternal,   0.0f,   0 },
    { Redo,                      "Redo",                      "Redo",                            kInternal,   0.0f,   0 },
    { AB,                        "AB",                        "A/B",                             kInternal,   0.0f,   0 },
    { AtoB,                      "AtoB",                      "A to B",                          kInternal,   0.0f,   0 },
    { PresetNext,                "PresetNext",                "Next Preset",                     kInternal,   0.0f,   0 },
    { PresetPrev,                "PresetPrev",                "Previous Preset",                 kInternal,   0.0f,   0 },
    { ShowProfiling,             "ShowProfiling",             "Profiling",                       kInternal,   0.0f,   0 },
    { ResetToPreset,             "ResetToPreset",             "Reset To Preset",                 kInternal,   0.0f,   0 },
    { Trigger,                   "Trigger",                   "Trigger",                         kInternal,   0.0f,   2 },
    { Cancel,                    "Cancel",                    "Cancel",                          kInternal,   0.0f,   2 },
    { Choice,                    "Choice",                    "Choice",                          kInternal,   0.0f,   16 },
    { Selector,                  "Selector",                  "Selector",                        kInternal,   0.0f,   3 },
};

const ParamInfo* findParam (int index)
{
    for (auto& p : paramTable)
        if (p.index == index)
            return &p;
    return nullptr;
}
} // namespace

//==============================================================================
TestProcessor::TestProcessor()
{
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

    configureParamChangeThreshold();
    initialisePresetCategories();

    const juce::ScopedLock stateGuard (stateLock);

    if (usePresetFiles && hasDefaultParamValues())
        moveStoredDefaultsToDefaultPreset();

    ta::copyParamBlock (abOtherBlock(), programBlock (currentProgram));
    dispatchAllParametersChanged();
    constructionFinished();
    needsGuiRefresh = true;
    resetHandlerCalls();   // tests count the calls from here on
}

TestProcessor::~TestProcessor()
{
    stopTimerAndWait();
}

bool TestProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo()) && in == out;
}

juce::AudioProcessorEditor* TestProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

const juce::String TestProcessor::getParameterName (int index)
{
    if (auto* p = findParam (index))
        return p->name;
    return {};
}

int TestProcessor::getParameterNumSteps (int index)
{
    if (auto* p = findParam (index))
        if (p->steps != 0)
            return p->steps;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool TestProcessor::isParameterAutomatable (int index) const
{
    if (index == Routing || index == TimecodeFramerate || index == ParamMapVersion)
        return false;
    return getParamRecord (AutomationOverride).value != 0.0f || index != Choice;
}

bool TestProcessor::isMetaParameter (int index) const
{
    return index == Routing || index == TimecodeFramerate || index == ParamMapVersion
        || index == Trigger || index == Cancel || index == Choice || index == Selector;
}

juce::String TestProcessor::getParameterTextForValue (int index, float value)
{
    switch (index)
    {
        case Routing:
        {
            // The routing this value resolves to on the current layout (no write-back here).
            const int n = getNumChannels();
            const int id = ta::decodeParamChoice (value);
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
            int f = ta::decodeParamChoice (value);
            if (f > 12)
            {
                const int d = ta::decodeParamChoice (getParamRecord (TimecodeFramerateDefault).value);
                f = d <= 12 ? d : 6;
            }
            return ta::getFrameRateName (f);
        }

        case TimecodeFramerateDefault:
            return ta::getFrameRateName (peekTimecodeFrameRateIndex());

        case Bypass: case SwitchA: case SwitchB: case ToggleA: case ToggleB:
            return value != 0.0f ? "On" : "Off";
        default:                       return juce::String (value, 2);
    }
}

juce::String TestProcessor::getParamIdString (int index)
{
    if (auto* p = findParam (index))
        return p->id;
    return {};
}

int TestProcessor::findParamIndexById (const juce::String& id)
{
    for (auto& p : paramTable)
        if (p.kind != kInternal && id == p.id)
            return p.index;
    return -1;
}

bool TestProcessor::isParamUndoable (int index)
{
    return index == TimecodeFramerate
        || (index >= Bypass && index <= ToggleB)
        || index == Threshold
        || (index >= ResetToPreset && index <= Selector);
}

bool TestProcessor::isParamReportedOnChange (int index)
{
    return (index >= Bypass && index <= ToggleB)
        || index == AutomationOverride || index == Threshold
        || (index >= ShowBaseMenu && index <= Selector);
}

bool TestProcessor::isParamExcludedFromPresets (int index)
{
    return index == Routing || index == TimecodeFramerate || index == ParamMapVersion;
}

bool TestProcessor::isParamSentToHost (int index)
{
    return ! isParamExcludedFromPresets (index);
}

void TestProcessor::parameterChanged (int index)
{
    if (index >= 0 && index < numHost)
    {
        m_handlerCalls[index].fetch_add (1);
        if (getParamRecord (index).hostSetting)
            m_hostHandlerCalls[index].fetch_add (1);
    }

    if (onChanged)
        onChanged (index);
}

void TestProcessor::resetHandlerCalls()
{
    for (auto& c : m_handlerCalls)
        c = 0;
    for (auto& c : m_hostHandlerCalls)
        c = 0;
}

int TestProcessor::initialisePresetCategories()
{
    numFactoryPrograms = 0;
    numUserPrograms = 0;
    ta::setPresetCategories ({ TaJucePresetCategory { "Installed", true } });
    usePresetFiles = true;
    return numUserPrograms;
}

juce::File TestProcessor::getLayoutPresetFolder (const juce::File& folder)
{
    switch (getNumChannels())
    {
        case 1:  return folder.getChildFile ("Mono");
        case 2:  return folder.getChildFile ("Stereo");
        default: return folder;
    }
}

int TestProcessor::getNumChannels()
{
    return forcedChannels > 0 ? forcedChannels : TaJuceProcessorBase::getNumChannels();
}

void TestProcessor::navigatePresetFiles (TaJucePresetNavUndoableAction& step, bool undoing)
{
    if (onNavigate)
        onNavigate (step, undoing);
    else
        TaJuceProcessorBase::navigatePresetFiles (step, undoing);
}

void TestProcessor::writeProductState (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("TestState");
    state.setAttribute ("Label", label);
    state.setAttribute ("Number", number);
    const auto text = state.toString (juce::XmlElement::TextFormat().withoutHeader());
    destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void TestProcessor::readProductState (const void* data, int sizeInBytes)
{
    ++productStateReads;

    if (data == nullptr || sizeInBytes <= 0)
        return;

    if ((size_t) sizeInBytes > maxProductStateBytes)
    {
        juce::Logger::writeToLog ("WARNING: the product state of the session (" + juce::String (sizeInBytes)
                                  + " bytes, more than the " + juce::String ((juce::int64) maxProductStateBytes)
                                  + " accepted) was not restored");
        return;
    }

    juce::String problem;
    const auto state = ta::parseUntrustedXml (ta::textFromUntrustedBytes (data, (size_t) sizeInBytes), problem);

    if (state == nullptr || ! state->hasTagName ("TestState"))
    {
        juce::Logger::writeToLog ("WARNING: the product state of the session was not restored: "
                                  + (state == nullptr ? problem : "its element is <" + state->getTagName() + ">"));
        return;
    }

    label = state->getStringAttribute ("Label");
    number = state->getIntAttribute ("Number");
}

void TestProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The audio passes unchanged, except that ToggleA and ToggleB invert the first and the
    // second channel, so that tests hear a change of those parameters.
    const int toggles[] = { ToggleA, ToggleB };

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        if (getParamRecord (toggles[c]).value.load() != 0.0f)
            buffer.applyGain (c, 0, buffer.getNumSamples(), -1.0f);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
namespace tatest
{
TestProcessorPtr makeTestProcessor (int numChannels, double sampleRate, int blockSize,
                                    juce::AudioProcessor::WrapperType type, bool withTimer)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    TestProcessorPtr p (new TestProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    if (withTimer)
        p->startTimer (50);

    prepareWithLayout (*p, numChannels, sampleRate, blockSize);
    return p;
}
} // namespace tatest
