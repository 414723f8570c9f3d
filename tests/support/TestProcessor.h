#pragma once

// The small product that the framework's own tests run against: a processor that passes audio
// through (ToggleA and ToggleB invert the first and second channel), with host, persistent and
// internal parameters in the same index ranges and with the same roles a real product
// declares, a one-element product state, preset files in "Mono"/"Stereo" layout folders, and
// hooks through which tests watch and steer what the base calls.

#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "support/HostLikeInstance.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>

/** Indices of the test product's parameters. */
namespace TestParam
{
enum Index
{
    // host parameters
    Routing = 0,
    TimecodeFramerate = 1,
    ParamMapVersion = 2,
    Bypass = 3,
    SwitchA = 4,
    SwitchB = 5,
    LevelA = 6,
    LevelB = 7,
    ToggleA = 8,
    ToggleB = 9,

    // persistent parameters (kept in the settings store)
    RoutingDefault = 9000,
    RoutingDefault_7_1 = 9001,
    RoutingDefault_7_1_2 = 9002,
    TimecodeFramerateDefault = 9003,
    PersistentParamMapVersion = 9004,
    ExportSupport = 9005,
    TimecodeSupport = 9006,
    AutomationOverride = 9007,
    Threshold = 9008,

    // internal parameters
    ShowBaseMenu = 9100,
    Undo = 9101,
    Redo = 9102,
    AB = 9103,
    AtoB = 9104,
    PresetNext = 9105,
    PresetPrev = 9106,
    ShowProfiling = 9108,
    ResetToPreset = 9109,
    Trigger = 9110,      // a switch whose handler may set other parameters (meta)
    Cancel = 9111,       // the same
    Choice = 9112,       // a choice of 16 (meta)
    Selector = 9113      // a choice of 3 (meta)
};

constexpr int numHost = 10;
constexpr int numPersistent = 9;
constexpr int numInternal = 14;
} // namespace TestParam

/** The test product's processor. */
class TestProcessor : public TaJuceProcessorBase
{
public:
    TestProcessor();
    ~TestProcessor() override;

    const juce::String getName() const override          { return "Test Product"; }
    double getTailLengthSeconds() const override         { return 0.0; }
    bool acceptsMidi() const override                    { return false; }
    bool producesMidi() const override                   { return false; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorEditor* createEditor() override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getParameterName (int index) override;
    int getParameterNumSteps (int index) override;
    bool isParameterAutomatable (int index) const override;
    bool isMetaParameter (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    juce::String getParameterTextForValue (int index, float value) override;

    juce::String getParamIdString (int index) override;
    int findParamIndexById (const juce::String& id) override;
    float getParamMinValue (int) override                { return 0.0f; }
    float getParamMaxValue (int) override                { return 1.0f; }
    bool isParamExcludedFromPresets (int index) override;
    bool isParamReportedOnChange (int index) override;
    bool isParamUndoable (int index) override;
    bool isParamIncludedInAB (int index) override        { return notInAB.count (index) == 0; }
    bool isParamSentToHost (int index) override;
    void parameterChanged (int index) override;

    int getShowBaseMenuParamIndex() override             { return TestParam::ShowBaseMenu; }
    int getUndoParamIndex() override                     { return TestParam::Undo; }
    int getRedoParamIndex() override                     { return TestParam::Redo; }
    int getABParamIndex() override                       { return TestParam::AB; }
    int getAtoBParamIndex() override                     { return TestParam::AtoB; }
    int getPresetNextParamIndex() override               { return TestParam::PresetNext; }
    int getPresetPrevParamIndex() override               { return TestParam::PresetPrev; }
    int getShowProfilingParamIndex() override            { return TestParam::ShowProfiling; }
    int getExportSupportParamIndex() override            { return TestParam::ExportSupport; }
    int getRoutingParamIndex() override                  { return TestParam::Routing; }
    int getRoutingDefaultParamIndex() override           { return TestParam::RoutingDefault; }
    int getRoutingDefault71ParamIndex() override         { return TestParam::RoutingDefault_7_1; }
    int getRoutingDefault712ParamIndex() override        { return TestParam::RoutingDefault_7_1_2; }
    int getTimecodeFramerateParamIndex() override        { return TestParam::TimecodeFramerate; }
    int getTimecodeFramerateDefaultParamIndex() override { return TestParam::TimecodeFramerateDefault; }
    int getParamMapVersionParamIndex() override          { return TestParam::ParamMapVersion; }
    int getPersistentParamMapVersionParamIndex() override { return TestParam::PersistentParamMapVersion; }
    int getResetToPresetParamIndex() override            { return TestParam::ResetToPreset; }
    int getTimecodeSupportParamIndex() override          { return TestParam::TimecodeSupport; }

    void configureParamChangeThreshold() override        { paramChangeTolerance = 1.0e-6f; }
    int initialisePresetCategories() override;
    juce::File getLayoutPresetFolder (const juce::File& folder) override;
    int getNumChannels() override;
    void navigatePresetFiles (TaJucePresetNavUndoableAction& step, bool undoing) override;

    /** Product state: one "TestState" element with the label and the number. */
    static constexpr size_t maxProductStateBytes = 1024u * 1024u;
    void writeProductState (juce::MemoryBlock& destData) override;
    void readProductState (const void* data, int sizeInBytes) override;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void audioSuiteActiveChanged (bool active) override   { audioSuiteChanges.add (active); }
    void receivePrivateData (void* data) override         { receivedData = data; }
    int handleCommandTokens (const juce::StringArray& tokens) override { commandTokens = tokens; return tokens.size(); }

    //==============================================================================
    // What tests read and steer.
    juce::String label { "Test" };   // the product state
    int number = 0;
    int productStateReads = 0;
    juce::Array<bool> audioSuiteChanges;   // what audioSuiteActiveChanged was told
    void* receivedData = nullptr;          // the last receivePrivateData
    juce::StringArray commandTokens;       // the last handleCommandTokens

    /** Runs after every change handler, on the thread of the change. */
    std::function<void (int)> onChanged;
    /** Replaces the base's step through preset files when set. */
    std::function<void (TaJucePresetNavUndoableAction&, bool)> onNavigate;
    /** Host parameters left out of A/B. */
    std::set<int> notInAB;
    /** Channel count that the base sees instead of the layout's (0: the layout's). */
    int forcedChannels = 0;

    /** Calls of the change handler for host parameter 'index' since construction. */
    int handlerCallsOf (int index) const                 { return m_handlerCalls[index].load(); }
    int hostHandlerCallsOf (int index) const             { return m_hostHandlerCalls[index].load(); }
    void resetHandlerCalls();

    TaJuceParamBlock& bSide()                            { return abOtherBlock(); }
    TaJuceParamBlock& program (int i)                    { return programBlock (i); }
    TaJuceParamBlock& secondBank (int i)                 { return secondBankBlock (i); }
    void nameSecondBankProgram (int i, const juce::String& name) { setSecondBankProgramName (i, name); }
    TaJuceParamBlock& restoreBlock()                     { return presetRestoreBlock(); }
    float value (int index) const                        { return getParamRecord (index).value; }

private:
    std::atomic<int> m_handlerCalls[TestParam::numHost] {};
    std::atomic<int> m_hostHandlerCalls[TestParam::numHost] {};

    JUCE_DECLARE_NON_COPYABLE (TestProcessor)
};

namespace tatest
{
struct TestProcessorDeleter
{
    void operator() (juce::AudioProcessor* p) const { delete p; }
};

using TestProcessorPtr = std::unique_ptr<TestProcessor, TestProcessorDeleter>;

/** A test product processor made the way a plug-in's factory makes one (wrapper type set,
    50 ms timer started unless 'withTimer' is false), given its layout and prepared. */
TestProcessorPtr makeTestProcessor (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 512,
                                    juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3,
                                    bool withTimer = true);
} // namespace tatest
